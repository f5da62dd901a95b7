// The popup menu's file commands: open a wave file as the element, save the element under a name
// the user picks. Window thread only.
#include <QString>

#include "components/dialogs.h"
#include "components/file_identity.h"
#include "media/core/exception.h"
#include "media/device/media_player.h"
#include "recorder/form1.h"
#include "recorder/template_file.h"
#include "recorder/texts.h"

// Read and checked before anything is dropped: a file the device refuses raises with its text, and
// the element, FileName, the position, Tag and a recording going on are as they were. The chosen
// name becomes FileName, so the next save offers it.
void TForm1::FileOpenMClick() {
  MediaPlayer1->SetTimeFormat(tfMilliseconds);
  if (!OpenDialog1->Execute()) return;
  OpenChosenFile(OpenDialog1->FileName.toStdString());
}

// The same checks, the same error display and the same outcome as ファイルを開く with the file
// chosen in its dialog: a file that does not open leaves what was open as it was.
void TForm1::FormDropFile(const std::string& fileName) {
  MediaPlayer1->SetTimeFormat(tfMilliseconds);
  OpenChosenFile(fileName);
}

void TForm1::OpenChosenFile(const std::string& chosen) {
  TMediaFile file = MediaPlayer1->Read(chosen);
  MediaPlayer1->Open(std::move(file));
  MediaPlayer1->FileName = chosen;
}

// Cancelling saves nothing, so a file that has the offered name is never overwritten unasked. The
// template is no target by any name that leads to it (every later 新規作成 would start from this
// recording): refused before anything is written or FileName changes.
void TForm1::SaveMClick() {
  SaveDialog1->FileName = QString::fromStdString(MediaPlayer1->FileName);
  if (!SaveDialog1->Execute()) return;
  const std::string chosen = SaveDialog1->FileName.toStdString();
  if (namesSameFile(chosen, kTemplateFileName)) throw Exception(templateRefusedText());
  const std::string before = MediaPlayer1->FileName;
  MediaPlayer1->FileName = chosen;
  // A save the user cancelled saved nothing: the element's name stays what it was.
  if (!MediaPlayer1->Save()) MediaPlayer1->FileName = before;
}
