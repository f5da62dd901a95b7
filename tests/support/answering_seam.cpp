/*
 * Each call is noted before it is answered, so whileShown already finds its own message in the
 * list, and a cancelled dialog leaves a record too.
 */
#include "tests/support/answering_seam.h"

void PrintTo(const ShownMessage& message, std::ostream* out) {
  *out << "{\"" << message.text.toStdString() << "\", \"" << message.caption.toStdString() << "\", "
       << (message.icon == MessageIcon::Stop ? "Stop" : "None") << "}";
}

void AnsweringSeam::messageBox(const QString& text, const QString& caption, MessageIcon icon) {
  messages.push_back({text, caption, icon});
  if (whileShown) whileShown();
}

bool AnsweringSeam::fileDialog(FileDialogKind kind, const QString& filter, QString& fileName) {
  // Keeps the offered name, which an answer overwrites below.
  fileDialogs.push_back({kind, filter, fileName});
  if (!fileAnswer) return false;
  fileName = *fileAnswer;
  return true;
}
