#pragma once
// Every sentence the recorder's own handlers say, in one place: the refusals and notices that
// belong to this program's rules (the template that cannot be saved over, the one selection a
// recording may take), not to the class library or the device. No full stop where the error
// display adds one. Window thread only.
#include <QString>
#include <QStringList>
#include <string>

// Raised when a save would write over the template, under any name that leads to it.
std::string templateRefusedText();
// The notice for a format selection the recorder does not record, and its caption.
QString betaSelectionText();
QString betaSelectionCaption();
// The open dialog's file types: wave files, every audio file, and all files.
QString openFileFilter();
// The save dialog's file types: the kinds a save writes, and all files.
QString saveFileFilter();
// Said on standard error of a drop that holds no local file.
std::string nothingToOpenInDropText();
// The rate bar's accessible name, with the rate it selects ("11.02kHz").
QString rateBarAccessibleName(const QString& rateText);
// The name a new recording is offered under, a bare name that resolves against the working folder.
inline constexpr char kDefaultSaveName[] = "新規.wav";
// A recording that stopped with nothing from the microphone above -60 dBFS: the notification's
// summary and body (`source`, the server's name of the microphone, may be empty), and the line on
// standard error.
QString silentRecordingSummary();
QString silentRecordingBody(const QString& source);
inline constexpr char kSilentRecordingLog[] = "the microphone gave only silence: the recording has no sound";
// Raised when a file name holds a NUL byte, which no file on the system can have: the name is
// refused as a whole, never cut at the NUL to name another file.
std::string nulInFileNameText();
// The question before a save replaces a file whose name the dialog could not show as it is (not
// UTF-8), and so could not ask about itself; and its two answers.
QString replaceUnshownNameText(const QString& shownName);
QStringList replaceUnshownNameChoices();
