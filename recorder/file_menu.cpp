// The popup menu's file commands. Window thread only.
#include <QString>

#include "platform/dialogs.h"
#include "platform/media/media_player.h"
#include "ui/form1.h"

void TForm1::FileOpenMClick() { MediaPlayer1->SetTimeFormat(tfMilliseconds); }

// The dialog offers the name saved under last; cancelling it saves nothing, so a file that has
// the offered name is never overwritten unasked.
void TForm1::SaveMClick() {
  SaveDialog1->FileName = QString::fromStdString(MediaPlayer1->FileName);
  if (!SaveDialog1->Execute()) return;
  MediaPlayer1->FileName = SaveDialog1->FileName.toStdString();
  MediaPlayer1->Save();
}
