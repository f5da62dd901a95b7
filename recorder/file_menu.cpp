// The popup menu's file commands: open a wave file as the element, save the element under a name
// the user picks. Window thread only.
#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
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
  OpenChosenFile(QFile::encodeName(OpenDialog1->FileName).toStdString());
}

// The same checks, the same error display and the same outcome as ファイルを開く with the file
// chosen in its dialog: a file that does not open leaves what was open as it was.
void TForm1::FormDropFile(const std::string& fileName) {
  MediaPlayer1->SetTimeFormat(tfMilliseconds);
  OpenChosenFile(fileName);
}

void TForm1::OpenChosenFile(const std::string& chosen) {
  if (chosen.find('\0') != std::string::npos) throw Exception(nulInFileNameText());
  TMediaFile file = MediaPlayer1->Read(chosen);
  MediaPlayer1->Open(std::move(file));
  MediaPlayer1->FileName = chosen;
}

namespace {

// A name is bytes: the one offered, kept as it was when the dialog gave back what it showed (a
// name that is not UTF-8 shows with U+FFFD, and saving under that would write a new file beside
// it); any other is the dialog's own, encoded as the system names files. The dialog never saw
// the file of an unshown name, so the replace question is ours then. Empty: the user declined.
std::string savedName(const std::string& offered, const QString& shown, const QString& chosen) {
  const bool unchanged = chosen == shown || chosen == QFileInfo(shown).absoluteFilePath();
  const bool asOffered = unchanged && QFile::encodeName(shown).toStdString() != offered;
  const std::string name = asOffered ? offered : QFile::encodeName(chosen).toStdString();
  if (name.find('\0') != std::string::npos) throw Exception(nulInFileNameText());
  struct stat st;
  if (asOffered && ::lstat(name.c_str(), &st) == 0 &&
      askChoice(replaceUnshownNameText(QFileInfo(shown).fileName()), QStringLiteral("Ternwick"),
                replaceUnshownNameChoices()) != 0) {
    return {};
  }
  return name;
}

}  // namespace

// Cancelling saves nothing, so a file that has the offered name is never overwritten unasked. The
// template is no target by any name that leads to it (every later 新規作成 would start from this
// recording): refused before anything is written or FileName changes.
void TForm1::SaveMClick() {
  const std::string offered = MediaPlayer1->FileName;
  SaveDialog1->FileName = QFile::decodeName(QByteArray::fromStdString(offered));
  const QString shown = SaveDialog1->FileName;
  if (!SaveDialog1->Execute()) return;
  const std::string chosen = savedName(offered, shown, SaveDialog1->FileName);
  if (chosen.empty()) return;
  if (namesSameFile(chosen, kTemplateFileName)) throw Exception(templateRefusedText());
  const std::string before = MediaPlayer1->FileName;
  MediaPlayer1->FileName = chosen;
  // A save the user cancelled saved nothing: the element's name stays what it was.
  if (!MediaPlayer1->Save()) MediaPlayer1->FileName = before;
}
