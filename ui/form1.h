#pragma once
// TForm1: the program's one window and the owner of every component the program uses. The form
// description (form1.ui) builds the visible controls; the components without a visible place are
// set up in the constructor; one wiring table connects every event to its handler through the
// guard. The handlers themselves live in recorder/. Window thread only.
#include <QWidget>
#include <memory>

#include "platform/media/media_player.h"
#include "ui_form1.h"

class AudioBackend;
class QContextMenuEvent;
class TOpenDialog;
class TSaveDialog;
class TTimer;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // `backend` carries the sound: the real one in the program, a virtual one in tests.
  // The creation handler FormCreate runs last, under the guard.
  explicit TForm1(std::unique_ptr<AudioBackend> backend, QWidget* parent = nullptr);
  ~TForm1() override;

  // The components, in the form's order. The window owns them all (the media player through the
  // pointer, the rest as its Qt children); the handlers only use them.
  std::unique_ptr<TMediaPlayer> MediaPlayer1;
  QMenu* PopupMenu1 = nullptr;
  QMenu* FileM = nullptr;
  QAction* FileOpenM = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TTimer* Timer1 = nullptr;
  QAction* SaveM = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
  TTrackBar* TrackBar1 = nullptr;
  TScrollBar* ScrollBar1 = nullptr;
  TRadioGroup* RadioGroup1 = nullptr;
  TRadioGroup* RadioGroup2 = nullptr;
  TLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QPushButton* BitBtn4 = nullptr;
  QPushButton* BitBtn5 = nullptr;
  QPushButton* BitBtn6 = nullptr;
  TLabel* Label6 = nullptr;

  // The handlers, in the form's order. Each runs from the wiring table under the guard, so each
  // may raise; none catches.
  void FileOpenMClick();                                     // recorder/file_menu.cpp
  void Timer1Timer();                                        // recorder/poll.cpp
  void SaveMClick();                                         // recorder/file_menu.cpp
  void FormCreate();                                         // recorder/transport.cpp
  void ScrollBar1Scroll(TScrollCode ScrollCode, int& ScrollPos);  // recorder/format.cpp
  void Button1Click();                                       // recorder/format.cpp
  void BitBtn1Click();                                       // recorder/transport.cpp
  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void TrackBar1Change();                                    // recorder/poll.cpp

 protected:
  // A right click anywhere in the window ends here: no control keeps a menu of its own.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Template open sequence: FileName := the template, open, FileName := the default save name.
  // Start-up and the new-file command share it (recorder/transport.cpp).
  void OpenTemplate();

  void SetUpComponents();
  void ApplyFormProperties();
  void WireEvents();  // ui/wiring.cpp

  Ui::TForm1 ui;
  bool placedWithFrame_ = false;  // kept on screen again once the first show gave it its frame
};
