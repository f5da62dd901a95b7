#pragma once
// The tests' answer to every message box and file dialog: what was shown is noted, and a file
// dialog is answered with the name the test has set, or cancelled.
#include <QString>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "components/dialogs.h"

struct ShownMessage {
  QString text;
  QString caption;
  MessageIcon icon;
  bool operator==(const ShownMessage&) const = default;
};
void PrintTo(const ShownMessage& message, std::ostream* out);

class AnsweringSeam : public DialogSeam {
 public:
  void messageBox(const QString& text, const QString& caption, MessageIcon icon) override;
  bool fileDialog(FileDialogKind kind, const QString& filter, QString& fileName) override;

  std::vector<ShownMessage> messages;
  std::function<void()> whileShown;  // runs while a message box is up, as events would
  struct FileDialogCall {
    FileDialogKind kind;
    QString filter;
    QString offered;
  };
  std::vector<FileDialogCall> fileDialogs;
  std::optional<QString> fileAnswer;  // the name the user picks; nullopt cancels
};
