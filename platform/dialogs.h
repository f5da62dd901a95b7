#pragma once
// Message boxes and file dialogs, behind a small seam so tests can answer them. Window thread only.
#include <QObject>
#include <QString>

enum class MessageIcon { None, Stop };

// Modal and owned by the application (all its windows disabled while it is up), one OK button.
void showMessageBox(const QString& text, const QString& caption, MessageIcon icon);

class TOpenDialog : public QObject {
  Q_OBJECT

 public:
  explicit TOpenDialog(QObject* owner);

  QString Filter;    // "description|pattern|description|pattern...", e.g. "ＷＡＶＥファイル|*.wav"
  QString FileName;  // in: the offered name; out: the chosen name (unchanged on cancel)

  // Shows Qt's own (not the desktop's native) file dialog, so Qt's translations apply, modal over
  // the owner's window. True when the user chose an existing file.
  bool Execute();
};

// The same, for a name to save under; asks before overwriting an existing file.
class TSaveDialog : public QObject {
  Q_OBJECT

 public:
  explicit TSaveDialog(QObject* owner);

  QString Filter;
  QString FileName;

  bool Execute();
};

// The seam: tests install one to answer every dialog; nullptr restores the real dialogs.
class DialogSeam {
 public:
  virtual ~DialogSeam() = default;
  virtual void messageBox(const QString& text, const QString& caption, MessageIcon icon) = 0;
  enum class FileDialogKind { Open, Save };
  // Return true and set fileName for "chose", false for "cancelled". fileName comes in as the
  // dialog's offered name.
  virtual bool fileDialog(FileDialogKind kind, const QString& filter, QString& fileName) = 0;
};
void installDialogSeam(DialogSeam* seam);

// "ＷＡＶＥファイル|*.wav;*.wave" as Qt writes it: "ＷＡＶＥファイル (*.wav *.wave)", one entry each.
QStringList qtNameFilters(const QString& filter);
