#pragma once
// TForm1: the program's one window and the owner of every component the program uses. The form
// description (form1.ui) builds the visible controls, which TForm1 takes from the generated form
// class; the components without a visible place are set up in the constructor. The handlers live
// beside it, one file for each job; app/ wires them to the events and runs FormCreate. Window
// thread only.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "media/device/media_player.h"
#include "ui_form1.h"

class AudioBackend;
class QContextMenuEvent;
class QDragEnterEvent;
class QDropEvent;
class TOpenDialog;
class TSaveDialog;
class TTimer;

// The recorder's whole state, kept in MediaPlayer1's Tag: the last transport command given, not
// what the device is doing (it stays kTagPlaying after playback ran to the end).
inline constexpr int32_t kTagStopped = 0;
inline constexpr int32_t kTagPlaying = 1;
inline constexpr int32_t kTagRecording = 2;

class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

 public:
  // `backend` carries the sound: the real one in the program, a virtual one in tests. Nothing is
  // wired yet and the template is not open: createForm1 (app/) does both.
  explicit TForm1(std::unique_ptr<AudioBackend> backend, QWidget* parent = nullptr);
  ~TForm1() override;

  // The components without a place on the form, in the form's order. The window owns them all (the
  // media player through the pointer, the rest as its Qt children); the handlers only use them.
  std::unique_ptr<TMediaPlayer> MediaPlayer1;
  TOpenDialog* OpenDialog1 = nullptr;
  TTimer* Timer1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;

  // The handlers, in the form's order. Each runs from the wiring table under the guard, so each
  // may raise; none catches.
  void FileOpenMClick();                                     // file_menu.cpp
  void Timer1Timer();                                        // poll.cpp
  void SaveMClick();                                         // file_menu.cpp
  void FormCreate();                                         // transport.cpp
  void ScrollBar1Scroll(TScrollCode ScrollCode, int& ScrollPos);  // format.cpp
  void Button1Click();                                       // format.cpp
  void BitBtn1Click();                                       // transport.cpp
  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void TrackBar1Change();                                    // poll.cpp
  // Opens `fileName` as ファイルを開く does once its dialog has chosen it: for a file dropped on the
  // window and for the one named on the command line.
  void FormDropFile(const std::string& fileName);            // file_menu.cpp
  // Opens `emptyFile`, an empty wave file of the format the command line named, checked as
  // ファイルを開く checks it; the recording is then offered under the default save name, as the
  // template's is (transport.cpp).
  void OpenEmptyStart(const std::string& emptyFile);

  // A wave file dropped on the window: the first local file of the drop, for FormDropFile.
  std::function<void(const std::string&)> OnDropFile;
  void TrackBar1MouseDown();                                 // poll.cpp

  // Tells of the recording the command just stopped, when the microphone gave it only silence:
  // `stoppedBefore` is the serial of the last stopped recording before the command, so nothing
  // is told when the command stopped none (silent_recording.cpp).
  void TellOfSilentRecording(uint64_t stoppedBefore);

  // Keeps from now on every recording that would be dropped unsaved, in "未保存", and makes any
  // recording that an earlier run left behind playable on a thread of its own, announced when it
  // is done (unsaved_audio.cpp). The program calls it before the window is shown; tests that need
  // no keeping leave it out.
  void StartKeepingUnsavedAudio();

 protected:
  // A right click anywhere in the window ends here: no control keeps a menu of its own.
  void contextMenuEvent(QContextMenuEvent* event) override;
  // A close the user asked for keeps the unsaved audio first; when no folder takes all of it (a
  // full disk), it asks whether to save it elsewhere or close and lose what is not on disk
  // (unsaved_audio.cpp).
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Template open sequence: FileName := the template, open, FileName := the default save name.
  // Start-up and the new-file command share it (transport.cpp).
  void OpenTemplate();

  void SetUpComponents();
  void ApplyFormProperties();
  void SetUpKeyboard();
  void NameRateBar(int position);  // format.cpp
  // A label that draws the form's text colour on the window's ground (Label3's black) takes the
  // palette's text colour instead while that ground leaves it below 4.5:1 (a dark desktop); the
  // grey boxes keep both their colours.
  void KeepTextsReadable();
  bool keepingReadable_ = false;
  // What ファイルを開く does with the name its dialog chose.
  void OpenChosenFile(const std::string& fileName);
  // The poll's status label while the server is away (poll.cpp): blank with no stream, and the
  // text it showed back once the take or playback went on by itself.
  void FollowTheStream();
  bool streamGoneShown_ = false;
  QString captionBeforeLoss_;
  uint64_t resumesSeen_ = 0;

  bool placedWithFrame_ = false;  // kept on screen again once the first show gave it its frame
  std::thread recovery_;          // makes what earlier runs left behind playable; joined when the window goes
};
