#pragma once
// Start-up: the application object's set-up and the entry function's body. Window thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/core/wave_format.h"

class AudioBackend;
class QApplication;
class TForm1;

// The application title: it names the program to the desktop and captions every error display.
// The window's own caption differs ("Ternwick " with a trailing blank).
inline constexpr char kApplicationTitle[] = "Ternwick";

// Loads Qt's Japanese translations and makes Japanese the locale of the program's own formatting,
// so that standard buttons and dialogs speak the window's language, and maps the window's face
// names onto installed metric-compatible faces.
void initializeApplication(QApplication& app);

// Gives the application object its title, under which the desktop knows the program.
void setApplicationTitle();

// SIGTERM, SIGHUP and SIGINT end the program as closing its window does (exit code 0), so what
// was recorded and not saved is kept as on a close.
void endOnTerminationSignals(QApplication& app);

// Sets the application title, creates Form1 on a backend from `makeBackend`, opens the first of
// `files` in place of the template as ファイルを開く would (the others are named on standard error),
// or an empty element of `startFormat`, shows it and runs the message loop until the window has
// closed. All of it runs inside one guard; returns 0 always.
int runApplication(QApplication& app, const std::function<std::unique_ptr<AudioBackend>()>& makeBackend,
                   const std::vector<std::string>& files = {}, const std::optional<WaveFormat>& startFormat = {});

// Opens an empty element of `format` in `form` as if an empty wave file of that format had been
// opened: such a file is written in a private temporary folder, opened, and gone again; the
// recording is offered under the default save name, as the template's is. Raises with the error
// display's text when the file cannot be written or opened; the template then stays open.
void openEmptyStart(TForm1& form, const WaveFormat& format);
