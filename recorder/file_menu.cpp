// The popup menu's file commands: open a wave file as the element, save the element under a name
// the user picks. Window thread only.
#include <QString>

#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/file_identity.h"
#include "platform/media/media_player.h"
#include "recorder/template_file.h"
#include "ui/form1.h"

namespace {

const std::string kTemplateRefused = std::string("ﾃﾝﾌﾟﾚｰﾄには保存できません: ") + kTemplateFileName;

}  // namespace

// The chosen file is read and checked before anything is dropped: one the device refuses raises
// with the device's text, and the element, FileName, the position, Tag and a recording or playback
// going on are as they were. One that opens replaces the element, which is closed unsaved, as the
// new-file command does; its name becomes FileName, so the next save offers it. Cancelling changes
// nothing. The dialog offers the file opened last (at first, the current folder).
void TForm1::FileOpenMClick() {
  MediaPlayer1->SetTimeFormat(tfMilliseconds);
  if (!OpenDialog1->Execute()) return;
  const std::string chosen = OpenDialog1->FileName.toStdString();
  TMediaFile file = MediaPlayer1->Read(chosen);
  MediaPlayer1->Open(std::move(file));
  MediaPlayer1->FileName = chosen;
}

// The dialog offers the name saved under last; cancelling it saves nothing, so a file that has
// the offered name is never overwritten unasked. The save takes the element as it is, while
// recording or playing too, and stops nothing. A save that fails raises with the cause, and the
// file that had the name before is left as it was. The template is never a target, by any name
// that leads to it: every later 新規作成 would start from this recording. That is refused before
// anything is written or FileName changes, so the next save offers the name before.
void TForm1::SaveMClick() {
  SaveDialog1->FileName = QString::fromStdString(MediaPlayer1->FileName);
  if (!SaveDialog1->Execute()) return;
  const std::string chosen = SaveDialog1->FileName.toStdString();
  if (NamesSameFile(chosen, kTemplateFileName)) throw Exception(kTemplateRefused);
  MediaPlayer1->FileName = chosen;
  MediaPlayer1->Save();
}
