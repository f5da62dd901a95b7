// Audio is never lost by surprise. The window drops its element unasked when it closes, on
// 新規作成 and on a successful ファイルを開く; the device then first writes any audio recorded since
// the element was opened or saved to "未保存" in the working folder (or the state folder), and
// spools each take there while it is recorded, so that a crash loses at most its last second.
// What happens is told on standard error and in a desktop notification; the one question is at a
// close the user asked for when a full disk leaves some of the audio nowhere (closeEvent below).
// Window thread only.
#include <unistd.h>

#include <QCloseEvent>
#include <cstdlib>
#include <string>

#include <QMetaObject>
#include <QStringList>

#include "components/desktop_notice.h"
#include "components/dialogs.h"
#include "components/guard.h"
#include "components/label.h"
#include "media/device/media_player.h"
#include "media/files/unsaved_audio.h"
#include "recorder/form1.h"

namespace {

constexpr size_t kRecoveredAnnounced = 3;

}  // namespace

void TForm1::StartKeepingUnsavedAudio() {
  // The folder the program started in; a path of its own, so nothing later can move it.
  std::string working = ".";
  if (char* cwd = ::getcwd(nullptr, 0)) {
    working = cwd;
    ::free(cwd);
  }
  // Where the audio went is also told in a desktop notification, and the file dialogs lead there.
  auto recover = MediaPlayer1->KeepUnsavedAudioIn(working, announceKeptAudio);
  // What earlier runs left behind is made playable beside the window, however much there is; the
  // window thread announces it, a few at most (standard error names every one).
  recovery_ = std::thread([this, recover = std::move(recover)] {
    const std::vector<std::string> made = recover();
    if (made.empty()) return;
    QMetaObject::invokeMethod(this, [made] {
      for (size_t i = 0; i < made.size() && i < kRecoveredAnnounced; ++i) announceKeptAudio(made[i], true);
    }, Qt::QueuedConnection);
  });
  setFileDialogPlaces({QString::fromStdString(working),
                       QString::fromStdString(working + "/" + kUnsavedFolderName),
                       QString::fromStdString(defaultStateFolder() + "/" + kUnsavedFolderName)});
}

// The one question about unsaved audio: only when nothing could take it, because closing then
// loses it. A signal or a logout ends the program without asking (the rest then stays unkept,
// told on standard error); 新規作成 and an open keep as they always did, since the element is
// still there to save after them only until they drop it.
void TForm1::closeEvent(QCloseEvent* event) {
  if (MediaPlayer1->Tag != kTagStopped) {
    Label5->SetCaption(QStringLiteral("    "));
    MediaPlayer1->Tag = kTagStopped;
  }
  if (!MediaPlayer1->IsOpen() || MediaPlayer1->KeepUnsavedAudioNow()) {
    event->accept();
    return;
  }
  const int choice = askChoice(
      QStringLiteral("ﾃﾞｨｽｸがいっぱいで、録音の一部をどこにも残せません。別の場所に保存しますか？\n"
                     "保存せずに閉じると、ﾃﾞｨｽｸにない部分は失われます。"),
      QStringLiteral("Ternwick"), {QStringLiteral("別の場所に保存"), QStringLiteral("保存せずに閉じる")});
  if (choice == 1) {
    event->accept();
    return;
  }
  if (choice == 0) {
    guarded([this] { SaveMClick(); });
    if (!MediaPlayer1->HasUnsavedAudio()) {
      event->accept();
      return;
    }
  }
  // Not saved (cancelled, failed, or the box closed): the window stays, the recording in it.
  event->ignore();
}
