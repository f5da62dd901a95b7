// The popup menu's file commands: open a wave file as the element, save the element under a name
// the user picks. Window thread only.
#include <QString>

#include "platform/dialogs.h"
#include "platform/media/media_player.h"
#include "ui/form1.h"

// The chosen file replaces the element, which is closed unsaved, as the new-file command does; its
// name becomes FileName, so the next save offers it. A file the device cannot open raises with the
// device's text and leaves no device open, FileName holding the name that failed. Cancelling
// changes nothing. The dialog offers the file opened last (at first, the current folder).
void TForm1::FileOpenMClick() {
  MediaPlayer1->SetTimeFormat(tfMilliseconds);
  if (!OpenDialog1->Execute()) return;
  MediaPlayer1->FileName = OpenDialog1->FileName.toStdString();
  MediaPlayer1->Open();
}

// The dialog offers the name saved under last; cancelling it saves nothing, so a file that has
// the offered name is never overwritten unasked. The save takes the element as it is, while
// recording or playing too, and stops nothing. A save that fails raises with the cause, and the
// file that had the name before is left as it was.
void TForm1::SaveMClick() {
  SaveDialog1->FileName = QString::fromStdString(MediaPlayer1->FileName);
  if (!SaveDialog1->Execute()) return;
  MediaPlayer1->FileName = SaveDialog1->FileName.toStdString();
  MediaPlayer1->Save();
}
