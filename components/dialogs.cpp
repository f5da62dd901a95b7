#include "components/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QMimeDatabase>
#include <QPointer>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <optional>

#include <sys/stat.h>
#include "components/window_placement.h"

namespace {

DialogSeam* installedSeam = nullptr;
QStringList dialogPlaces;

// The dialog's name field, Qt's own, by the name its form gives it.
QLineEdit* nameField(QFileDialog& dialog) { return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

// The file list's columns in the program's locale (QLocale(), Japanese): Qt formats sizes and
// dates in the desktop's locale instead, and names a folder's type in English whatever the locale.
class LocalizedFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  enum Column { kName, kSize, kType, kModified };

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || index.column() == kName)
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const bool folder = files->isDir(source);
    switch (index.column()) {
      case kSize:
        return folder ? QString() : QLocale().formattedDataSize(files->size(source));
      case kType:
        return folder ? folderType_ : QIdentityProxyModel::data(index, role);
      case kModified:
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
      default:
        return QIdentityProxyModel::data(index, role);
    }
  }

  // Less the blank image that the file-system model hands the first column's header anew at every
  // paint: the style caches each under a new key, so the header alone kept memory growing with
  // every use of a dialog that is kept.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role == Qt::DecorationRole) return {};
    return QIdentityProxyModel::headerData(section, orientation, role);
  }

  // The widest texts each column other than the name's takes in this locale.
  static QStringList widestSamples(int column) {
    const QLocale locale;
    const QMimeDatabase types;
    switch (column) {
      case kSize: {
        QStringList sizes;
        for (qint64 bytes : {qint64{999}, qint64{1023} << 10, qint64{1023} << 20, qint64{1023} << 30})
          sizes << locale.formattedDataSize(bytes - (bytes >> 12));
        return sizes;
      }
      case kType:
        return {types.mimeTypeForName(QStringLiteral("audio/x-wav")).comment(),
                types.mimeTypeForName(QStringLiteral("inode/directory")).comment()};
      default:
        return {locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat)};
    }
  }

 private:
  const QString folderType_ = QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment();
};

// Opens the dialog wide enough that the sidebar's places and the list's size, type and date read
// whole at the dialog's font; the name column takes the rest. The columns follow their contents
// (a type longer than any foreseen widens its column rather than being cut). Qt's dialog names its
// parts; should a Qt release rename them, the dialog keeps Qt's own sizes.
void fitFileDialog(QFileDialog& dialog) {
  auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
  auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
  if (!sidebar || !list || !splitter) return;
  QHeaderView* header = list->header();
  const QFontMetrics metrics(list->font());
  constexpr int kPadding = 24;  // cell margins and the sort arrow
  int columns = 0;
  for (int column = LocalizedFileColumns::kSize; column <= LocalizedFileColumns::kModified; ++column) {
    int width = metrics.horizontalAdvance(list->model()->headerData(column, Qt::Horizontal).toString());
    for (const QString& text : LocalizedFileColumns::widestSamples(column))
      width = std::max(width, metrics.horizontalAdvance(text));
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    columns += width + kPadding;
  }
  header->setStretchLastSection(false);
  header->setSectionResizeMode(LocalizedFileColumns::kName, QHeaderView::Stretch);
  constexpr int kNameWidth = 220;  // about thirty characters of a file name
  const int sidebarWidth = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + kPadding;
  const int listWidth = kNameWidth + columns + 2 * list->frameWidth();
  const QSize hint = dialog.sizeHint();
  const int chrome = std::max(0, hint.width() - splitter->sizeHint().width());
  dialog.resize(std::max(hint.width(), sidebarWidth + splitter->handleWidth() + listWidth + chrome),
                std::max(hint.height(), 420));
  splitter->setSizes({sidebarWidth, listWidth});
}

// The save dialog asks before it replaces a file, and only then: a name that is a FIFO, a socket
// or a device is no file to replace, and the save refuses it with a text that says what it is.
// Qt would ask "replace?" for anything that exists.
class SaveFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList chosen = selectedFiles();
    struct stat st;
    const bool special = !chosen.isEmpty() && ::stat(QFile::encodeName(chosen.first()).constData(), &st) == 0 &&
                         !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    if (!special) {
      QFileDialog::accept();
      return;
    }
    const bool asked = !testOption(DontConfirmOverwrite);
    setOption(DontConfirmOverwrite, true);
    QFileDialog::accept();
    setOption(DontConfirmOverwrite, !asked);
  }
};
// The side bar: the folders given first (those that exist), then the places Qt offers itself (the
// computer and the home folder). Not Qt's remembered list: it keeps the folders of earlier runs,
// working folders since gone among them.
void showPlaces(QFileDialog& dialog, const QStringList& folders) {
  QList<QUrl> urls;
  for (const QString& folder : folders) {
    const QFileInfo place(folder);
    if (place.isDir()) urls << QUrl::fromLocalFile(place.canonicalFilePath());
  }
  for (const QUrl& usual : {QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(QDir::homePath())}) {
    if (!urls.contains(usual)) urls << usual;
  }
  dialog.setSidebarUrls(urls);
}

}  // namespace

void installDialogSeam(DialogSeam* seam) { installedSeam = seam; }

void setFileDialogPlaces(const QStringList& folders) { dialogPlaces = folders; }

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

namespace {

// The application's window: the active one, else the first shown that is no box of ours.
QWidget* applicationWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && !qobject_cast<QDialog*>(top) && !(top->windowFlags() & Qt::Popup)) return top;
  }
  return nullptr;
}

// The first place beside `window` where `size` fits on the window's screen: right, left, below,
// above. None fits: where Qt would put it.
std::optional<QPoint> besideWindow(const QWidget& window, const QSize& size) {
  const QRect frame = window.frameGeometry();
  const QScreen* screen = window.screen();
  if (!screen) return std::nullopt;
  const QRect room = screen->availableGeometry();
  const int gap = 8;
  const int top = std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - size.height()));
  const int left = std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - size.width()));
  for (const QPoint at : {QPoint(frame.right() + gap, top), QPoint(frame.left() - gap - size.width(), top),
                          QPoint(left, frame.bottom() + gap), QPoint(left, frame.top() - gap - size.height())}) {
    if (room.contains(QRect(at, size))) return at;
  }
  return std::nullopt;
}

}  // namespace

void showMessageBoxBeside(const QString& text, const QString& caption, MessageIcon icon,
                          std::function<void()> closed) {
  if (installedSeam) {
    installedSeam->messageBoxBeside(text, caption, icon, std::move(closed));
    return;
  }
  QWidget* window = applicationWindow();
  // The window's own: it stays above it and goes with it, and takes no place in a task bar.
  auto* box = new QMessageBox(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon, caption,
                              text, QMessageBox::Ok, window);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_ShowWithoutActivating);
  auto* copy = new QShortcut(QKeySequence::Copy, box);
  QObject::connect(copy, &QShortcut::activated, box, [box] { QGuiApplication::clipboard()->setText(box->text()); });
  // Queued: the next box may be modal, and must not run its loop inside this one's signal.
  QObject::connect(box, &QMessageBox::finished, qApp,
                   [closed = std::move(closed)] { QMetaObject::invokeMethod(qApp, closed, Qt::QueuedConnection); });
  // A message box takes its size as it is shown.
  box->show();
  if (window) {
    if (const std::optional<QPoint> at = besideWindow(*window, box->frameGeometry().size())) box->move(*at);
  }
}

int askChoice(const QString& text, const QString& caption, const QStringList& choices) {
  if (installedSeam) return installedSeam->choice(text, caption, choices);
  const QPointer<QWidget> previous = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton);
  box.setWindowModality(Qt::ApplicationModal);
  std::vector<QAbstractButton*> buttons;
  for (const QString& choice : choices) buttons.push_back(box.addButton(choice, QMessageBox::AcceptRole));
  if (!buttons.empty()) box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
  QShortcut copy(QKeySequence::Copy, &box);
  QObject::connect(&copy, &QShortcut::activated, &box,
                   [&box] { QGuiApplication::clipboard()->setText(box.text()); });
  box.exec();
  if (previous) previous->activateWindow();
  const auto pressed = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return pressed == buttons.end() ? -1 : static_cast<int>(pressed - buttons.begin());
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
  QWidget* parent = ownerWidget ? ownerWidget->window() : nullptr;
  auto* made = kind_ == DialogSeam::FileDialogKind::Save ? new SaveFileDialog(parent) : new QFileDialog(parent);
  if (!ownerWidget) kept_.reset(made);
  dialog_ = made;
  made->setOption(QFileDialog::DontUseNativeDialog);
  made->setProxyModel(new LocalizedFileColumns(made));
  made->setWindowModality(Qt::ApplicationModal);
  if (kind_ == DialogSeam::FileDialogKind::Save) {
    made->setAcceptMode(QFileDialog::AcceptSave);
    made->setFileMode(QFileDialog::AnyFile);  // the overwrite question stays on
    // A name typed without an extension takes the chosen file type's (the kind it is saved in);
    // "all files" gives back the component's own default. (Qt itself gives a name in the field
    // that has an extension the chosen type's in its place.)
    QObject::connect(made, &QFileDialog::filterSelected, made, [this, made](const QString& filter) {
      const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
      made->setDefaultSuffix(m.hasMatch() ? m.captured(1) : defaultSuffix);
    });
  } else {
    made->setAcceptMode(QFileDialog::AcceptOpen);
    made->setFileMode(QFileDialog::ExistingFile);
  }
  fitFileDialog(*made);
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
  shown.setDefaultSuffix(defaultSuffix);
  showPlaces(shown, dialogPlaces);
  fitOnScreen(shown);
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

TFileDialog::TFileDialog(QObject* owner, DialogSeam::FileDialogKind kind)
    : QObject(owner), component_(owner, kind) {}

bool TFileDialog::Execute() {
  QString name = FileName;
  component_.defaultSuffix = DefaultExt;
  if (!component_.run(Filter, name)) return false;
  // As Qt's dialog does it: a name with no dot in it has no extension.
  if (!DefaultExt.isEmpty() && !QFileInfo(name).fileName().contains(u'.')) name += u'.' + DefaultExt;
  FileName = name;
  return true;
}
