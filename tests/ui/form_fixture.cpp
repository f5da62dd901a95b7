/*
 * Gives each form test a folder of its own as the current directory, a template file in a chosen
 * state and a form on a virtual backend. Dialogs go to a seam that records each request and
 * answers from values the test set beforehand, so none waits for a user. SetUp must come before
 * StartForm, since the template is placed in the current directory.
 */
#include "tests/ui/form_fixture.h"

#include <QFile>

void PrintTo(const ShownMessage& message, std::ostream* out) {
  *out << "{\"" << message.text.toStdString() << "\", \"" << message.caption.toStdString() << "\", "
       << (message.icon == MessageIcon::Stop ? "Stop" : "None") << "}";
}

std::ostream& operator<<(std::ostream& out, TemplateKind kind) {
  switch (kind) {
    case TemplateKind::kShipped: return out << "shipped";
    case TemplateKind::kFiveSeconds: return out << "five_seconds";
    case TemplateKind::kMissing: return out << "missing";
    case TemplateKind::kEmptyFile: return out << "empty_file";
    case TemplateKind::kGarbage: return out << "garbage";
  }
  return out;
}

void AnsweringSeam::messageBox(const QString& text, const QString& caption, MessageIcon icon) {
  // Recorded before the callback runs, so whileShown already finds this message in the list.
  messages.push_back({text, caption, icon});
  if (whileShown) whileShown();
}

bool AnsweringSeam::fileDialog(FileDialogKind kind, const QString& filter, QString& fileName) {
  // Keeps the name the dialog was offered, before an answer overwrites it; on cancel fileName
  // stays as it was.
  fileDialogs.push_back({kind, filter, fileName});
  if (!fileAnswer) return false;
  fileName = *fileAnswer;
  return true;
}

void WriteWave(const QString& path, uint32_t frames) {
  constexpr uint16_t kChannels = 2;
  constexpr uint32_t kRate = 11025;
  const uint32_t dataBytes = frames * kChannels;
  QByteArray bytes;
  const auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.append(char(v >> (8 * i))); };
  const auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) bytes.append(char(v >> (8 * i))); };
  bytes.append("RIFF");
  // 36 is the header after the size field: 4 for WAVE, 24 for fmt, 8 for the data header.
  u32(36 + dataBytes);
  bytes.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(kChannels);
  u32(kRate);
  u32(kRate * kChannels);
  u16(kChannels);
  u16(8);
  bytes.append("data");
  u32(dataBytes);
  // A staircase around the 8-bit midpoint 128: from 96 to 159, one step every 64 bytes.
  for (uint32_t i = 0; i < dataBytes; ++i) bytes.append(char(96 + (i / 64) % 64));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

void FormTest::SetUp() {
  ASSERT_TRUE(folder_.isValid());
  previousFolder_ = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder_.path()));
  InstallDialogSeam(&seam_);
}

void FormTest::TearDown() {
  // The form goes first, while the seam and the folder it worked with are still in place.
  form_.reset();
  InstallDialogSeam(nullptr);
  QDir::setCurrent(previousFolder_);
}

void FormTest::PutTemplate(TemplateKind kind) {
  const QString path = QDir::current().filePath(QStringLiteral("p1108s.wav"));
  // QFile::copy refuses to replace an existing file; this also leaves nothing behind for kMissing.
  QFile::remove(path);
  switch (kind) {
    case TemplateKind::kShipped:
      ASSERT_TRUE(QFile::copy(QStringLiteral(TERNWICK_TEMPLATE_PATH), path));
      break;
    case TemplateKind::kFiveSeconds:
      // 55125 frames / 11025 per second = 5 s.
      WriteWave(path, 55125);
      break;
    case TemplateKind::kMissing:
      break;
    case TemplateKind::kEmptyFile: {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      break;
    }
    case TemplateKind::kGarbage: {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("This is a text file that only has the name of a wave file.\n");
      break;
    }
  }
}

void FormTest::StartForm(TemplateKind kind) {
  // Must precede createForm1, as the form opens its template while being constructed.
  PutTemplate(kind);
  auto backend = std::make_unique<VirtualBackend>();
  // Taken before the move; the form owns the backend from then on.
  backend_ = backend.get();
  form_ = createForm1(std::move(backend));
}
