#include "platform/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QCompleter>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {

DialogSeam* installedSeam = nullptr;

// The dialog's name field, Qt's own, by the name its form gives it.
QLineEdit* nameField(QFileDialog& dialog) { return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

// The dialog's files as Qt's file-system model gives them, less the blank image that the model
// hands the first column's header anew at every paint: the style caches each under a new key, so
// the header alone kept memory growing with every use of a dialog that is kept.
class WithoutHeaderImage : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role == Qt::DecorationRole) return {};
    return QIdentityProxyModel::headerData(section, orientation, role);
  }
};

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

FileDialogComponent::FileDialogComponent(QObject* owner, DialogSeam::FileDialogKind kind)
    : owner_(owner), kind_(kind) {}

FileDialogComponent::~FileDialogComponent() = default;

QFileDialog* FileDialogComponent::Dialog() const { return dialog_; }

// Made once, at the first use: a file dialog is a tree of widgets with a file-system model and a
// completer, and one made afresh for each use left memory behind every time. Qt's own widgets,
// not the desktop portal's: Qt's Japanese translation applies and it behaves the same on every
// desktop.
QFileDialog& FileDialogComponent::dialog() {
  if (dialog_) return *dialog_;
  auto* ownerWidget = qobject_cast<QWidget*>(owner_);
  auto* made = new QFileDialog(ownerWidget ? ownerWidget->window() : nullptr);
  if (!ownerWidget) kept_.reset(made);
  dialog_ = made;
  made->setOption(QFileDialog::DontUseNativeDialog);
  made->setProxyModel(new WithoutHeaderImage(made));
  made->setWindowModality(Qt::ApplicationModal);
  if (kind_ == DialogSeam::FileDialogKind::Save) {
    made->setAcceptMode(QFileDialog::AcceptSave);
    made->setFileMode(QFileDialog::AnyFile);  // the overwrite question stays on
  } else {
    made->setAcceptMode(QFileDialog::AcceptOpen);
    made->setFileMode(QFileDialog::ExistingFile);
  }
  return *made;
}

// Everything a use may have changed is set again: the filter, the folder and the name field (a
// name typed into a cancelled dialog is not offered the next time).
bool FileDialogComponent::run(const QString& filter, QString& fileName) {
  if (installedSeam) return installedSeam->fileDialog(kind_, filter, fileName);
  QFileDialog& shown = dialog();
  const QStringList filters = qtNameFilters(filter);
  shown.setNameFilters(filters.isEmpty() ? QStringList{QFileDialog::tr("All Files (*)")} : filters);
  if (fileName.isEmpty()) {
    shown.setDirectory(QDir::currentPath());
    // selectFile ignores an empty name.
    if (QLineEdit* field = nameField(shown)) field->clear();
  } else {
    const QFileInfo offered(QDir::current().absoluteFilePath(fileName));
    shown.setDirectory(offered.absolutePath());
    shown.selectFile(offered.fileName());
  }
  const int outcome = shown.exec();
  // The name field's completion list is a window of its own: a dialog that is kept only hides,
  // and the list would stay up over the main window, taking its clicks.
  if (QLineEdit* field = nameField(shown); field && field->completer() && field->completer()->popup())
    field->completer()->popup()->hide();
  if (outcome != QDialog::Accepted) return false;
  const QStringList chosen = shown.selectedFiles();
  if (chosen.isEmpty()) return false;
  fileName = chosen.first();
  return true;
}

TOpenDialog::TOpenDialog(QObject* owner)
    : QObject(owner), component_(owner, DialogSeam::FileDialogKind::Open) {}

bool TOpenDialog::Execute() {
  QString name = FileName;
  if (!component_.run(Filter, name)) return false;
  FileName = name;
  return true;
}

TSaveDialog::TSaveDialog(QObject* owner)
    : QObject(owner), component_(owner, DialogSeam::FileDialogKind::Save) {}

bool TSaveDialog::Execute() {
  QString name = FileName;
  if (!component_.run(Filter, name)) return false;
  FileName = name;
  return true;
}
