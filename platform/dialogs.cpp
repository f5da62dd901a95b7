#include "platform/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {

DialogSeam* installedSeam = nullptr;

// Qt's own file dialog, modal over the owner's window, offering `fileName` (a bare name lies in
// the current directory). On success `fileName` is the chosen file's absolute name.
bool runFileDialog(QObject* owner, DialogSeam::FileDialogKind kind, const QString& filter,
                   QString& fileName) {
  if (installedSeam) return installedSeam->fileDialog(kind, filter, fileName);

  auto* ownerWidget = qobject_cast<QWidget*>(owner);
  QFileDialog dialog(ownerWidget ? ownerWidget->window() : nullptr);
  // Qt's own widgets, not the desktop portal's: Qt's Japanese translation applies and the
  // dialog behaves the same on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (kind == DialogSeam::FileDialogKind::Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);  // the overwrite question stays on
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (const QStringList filters = qtNameFilters(filter); !filters.isEmpty())
    dialog.setNameFilters(filters);
  if (fileName.isEmpty()) {
    dialog.setDirectory(QDir::currentPath());
  } else {
    const QFileInfo offered(QDir::current().absoluteFilePath(fileName));
    dialog.setDirectory(offered.absolutePath());
    dialog.selectFile(offered.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  fileName = chosen.first();
  return true;
}

}  // namespace

void installDialogSeam(DialogSeam* seam) { installedSeam = seam; }

void showMessageBox(const QString& text, const QString& caption, MessageIcon icon) {
  if (installedSeam) {
    installedSeam->messageBox(text, caption, icon);
    return;
  }
  // No parent: the box belongs to the application, and application-modal disables every window.
  // Qt hands the activation back only to a parent, so the window that was active gets it back
  // here.
  const QPointer<QWidget> previous = QApplication::activeWindow();
  QMessageBox box(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon, caption,
                  text, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  // Ctrl+C copies the box's whole text, as message boxes on the desktop the program came from do,
  // so an error can be pasted into a report word for word.
  QShortcut copy(QKeySequence::Copy, &box);
  QObject::connect(&copy, &QShortcut::activated, &box,
                   [&box] { QGuiApplication::clipboard()->setText(box.text()); });
  box.exec();
  if (previous) previous->activateWindow();
}

QStringList qtNameFilters(const QString& filter) {
  QStringList result;
  const QStringList parts = filter.split(u'|');
  // Pairs of description and patterns; a description without patterns at the end is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) pattern = pattern.trimmed();
    patterns.removeAll(QString());
    if (patterns.isEmpty()) continue;
    result << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' '));
  }
  return result;
}

TOpenDialog::TOpenDialog(QObject* owner) : QObject(owner) {}

bool TOpenDialog::Execute() {
  QString name = FileName;
  if (!runFileDialog(parent(), DialogSeam::FileDialogKind::Open, Filter, name)) return false;
  FileName = name;
  return true;
}

TSaveDialog::TSaveDialog(QObject* owner) : QObject(owner) {}

bool TSaveDialog::Execute() {
  QString name = FileName;
  if (!runFileDialog(parent(), DialogSeam::FileDialogKind::Save, Filter, name)) return false;
  FileName = name;
  return true;
}
