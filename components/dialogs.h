#pragma once
// Message boxes and file dialogs, behind a small seam so tests can answer them. Window thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFileDialog;

enum class MessageIcon { None, Stop };

// Modal and owned by the application (all its windows disabled while it is up), one OK button.
void showMessageBox(const QString& text, const QString& caption, MessageIcon icon);

// A box that leaves the window working, for what is found while a take runs: not modal, shown
// without taking the keyboard from the window, and beside the application's window (right, left,
// below or above it, where its screen has room) so that it covers none of its controls. The next
// click or key still reaches the window. Returns at once; `closed` runs once the box is answered,
// from the event loop.
void showMessageBoxBeside(const QString& text, const QString& caption, MessageIcon icon,
                          std::function<void()> closed);

// Modal like showMessageBox, with a question icon and one button for each of `choices`, the
// first the default; returns the index of the one pressed, -1 when the box was closed unanswered.
int askChoice(const QString& text, const QString& caption, const QStringList& choices);

// The seam: tests install one to answer every dialog; nullptr restores the real dialogs.
class DialogSeam {
 public:
  virtual ~DialogSeam() = default;
  virtual void messageBox(const QString& text, const QString& caption, MessageIcon icon) = 0;
  // A seam that answers every box at once answers this one the same way.
  virtual void messageBoxBeside(const QString& text, const QString& caption, MessageIcon icon,
                                std::function<void()> closed) {
    messageBox(text, caption, icon);
    closed();
  }
  enum class FileDialogKind { Open, Save };
  // Return true and set fileName for "chose", false for "cancelled". fileName comes in as the
  // dialog's offered name.
  virtual bool fileDialog(FileDialogKind kind, const QString& filter, QString& fileName) = 0;
  // The index of the choice the user makes; a seam that knows no questions closes the box.
  virtual int choice(const QString& /*text*/, const QString& /*caption*/, const QStringList& /*choices*/) {
    return -1;
  }
};
void installDialogSeam(DialogSeam* seam);

// The folders every file dialog's side bar offers before the usual places (those that exist when
// it is shown): the working folder and where unsaved audio is kept.
void setFileDialogPlaces(const QStringList& folders);

// The Qt file dialog behind a TOpenDialog or TSaveDialog: made at its first use and kept for the
// component's life, as the form's other components are.
class FileDialogComponent {
 public:
  FileDialogComponent(QObject* owner, DialogSeam::FileDialogKind kind);
  ~FileDialogComponent();

  // Shows the dialog, modal over the whole application, offering `fileName`; true, with
  // `fileName` the chosen file's absolute name, when the user chose one.
  bool run(const QString& filter, QString& fileName);
  // The dialog, once it has been shown; null before (and while the seam answers).
  QFileDialog* Dialog() const;

  QString defaultSuffix;  // added to a chosen name that has no extension

 private:
  QFileDialog& dialog();

  QObject* owner_;
  DialogSeam::FileDialogKind kind_;
  QPointer<QFileDialog> dialog_;       // a child of the owner's window, which deletes it
  std::unique_ptr<QFileDialog> kept_;  // or ours, when no window owns the component
};

// What TOpenDialog and TSaveDialog share: their properties and Execute.
class TFileDialog : public QObject {
 public:
  QString Filter;    // "description|pattern|description|pattern...", e.g. "ＷＡＶＥファイル|*.wav"
  QString FileName;  // in: the offered name; out: the chosen name (unchanged on cancel)
  QString DefaultExt;  // e.g. "wav": added, with its dot, to a chosen name that has no extension

  // Shows Qt's own (not the desktop's native) file dialog, so Qt's translations apply, modal over
  // the owner's window. True when the user chose a file.
  bool Execute();
  QFileDialog* Dialog() const { return component_.Dialog(); }

 protected:
  TFileDialog(QObject* owner, DialogSeam::FileDialogKind kind);

 private:
  FileDialogComponent component_;
};

// A file to open: Execute is true when the user chose an existing file.
class TOpenDialog : public TFileDialog {
  Q_OBJECT

 public:
  explicit TOpenDialog(QObject* owner) : TFileDialog(owner, DialogSeam::FileDialogKind::Open) {}
};

// A name to save under; asks before overwriting an existing file.
class TSaveDialog : public TFileDialog {
  Q_OBJECT

 public:
  explicit TSaveDialog(QObject* owner) : TFileDialog(owner, DialogSeam::FileDialogKind::Save) {}
};

// "ＷＡＶＥファイル|*.wav;*.wave" as Qt writes it: "ＷＡＶＥファイル (*.wav *.wave)", one entry each.
QStringList qtNameFilters(const QString& filter);
