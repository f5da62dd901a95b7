// The popup menu's file commands: open a wave file as the element, save the element under a name
// the user picks. Window thread only.
#include <QString>

#include "platform/dialogs.h"
#include "platform/media/media_player.h"
#include "ui/form1.h"

// The chosen name becomes FileName, so the next save offers it, and a file that will not open is
// the one the error names.
void TForm1::FileOpenMClick() {
  MediaPlayer1->SetTimeFormat(tfMilliseconds);
  if (!OpenDialog1->Execute()) return;
  MediaPlayer1->FileName = OpenDialog1->FileName.toStdString();
  MediaPlayer1->Open();
}

// Cancelling saves nothing, so a file that has the offered name is never overwritten unasked.
void TForm1::SaveMClick() {
  SaveDialog1->FileName = QString::fromStdString(MediaPlayer1->FileName);
  if (!SaveDialog1->Execute()) return;
  MediaPlayer1->FileName = SaveDialog1->FileName.toStdString();
  MediaPlayer1->Save();
}
