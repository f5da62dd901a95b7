// Audio is never lost by surprise. The window drops its element unasked when it closes, on
// 新規作成 and on a successful ファイルを開く; the device then first writes any audio recorded since
// the element was opened or saved to "未保存" in the working folder (or the state folder), and
// spools each take there while it is recorded, so that a crash loses at most its last second.
// No question and no box: what happens is told on standard error and in a desktop notification.
// Window thread only.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QStringList>

#include "components/desktop_notice.h"
#include "components/dialogs.h"
#include "media/media_player.h"
#include "media/unsaved_audio.h"
#include "recorder/form1.h"

void TForm1::KeepUnsavedAudio() {
  // The folder the program started in; a path of its own, so nothing later can move it.
  std::string working = ".";
  if (char* cwd = ::getcwd(nullptr, 0)) {
    working = cwd;
    ::free(cwd);
  }
  // Where the audio went is also told in a desktop notification, and the file dialogs lead there.
  MediaPlayer1->KeepUnsavedAudioIn(working, announceKeptAudio);
  setFileDialogPlaces({QString::fromStdString(working),
                       QString::fromStdString(working + "/" + kUnsavedFolderName),
                       QString::fromStdString(defaultStateFolder() + "/" + kUnsavedFolderName)});
}
