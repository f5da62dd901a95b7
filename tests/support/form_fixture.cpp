/*
 * Gives a test its own current folder with a template in it, and a form on a virtual backend.
 * SetUp comes before StartForm, since the template's path is taken from the current folder.
 * StartForm may run again within a test to begin anew.
 */
#include "tests/support/form_fixture.h"

#include <QFile>

#include "tests/support/signal_analysis.h"

std::ostream& operator<<(std::ostream& out, TemplateKind kind) {
  switch (kind) {
    case TemplateKind::kShipped: return out << "shipped";
    case TemplateKind::kFiveSeconds: return out << "five_seconds";
    case TemplateKind::kMissing: return out << "missing";
    case TemplateKind::kGarbage: return out << "garbage";
  }
  return out;
}

void writeRampWave(const QString& path, uint32_t frames) {
  std::vector<uint8_t> pcm(size_t{frames} * 2);
  // The value rises by one every 64 bytes, 32 stereo frames, from 96 to 159, then starts over:
  // byte 640 holds 106.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(96 + (i / 64) % 64);
  ASSERT_TRUE(signal_analysis::writeWave(path.toStdString(), {11025, 2, 8}, pcm)) << path.toStdString();
}

void FormTest::SetUp() {
  ASSERT_TRUE(folder_.isValid());
  previousFolder_ = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder_.path()));
  installDialogSeam(&seam_);
}

void FormTest::TearDown() {
  // The form goes first, while its seam and folder are still in place.
  form_.reset();
  installDialogSeam(nullptr);
  QDir::setCurrent(previousFolder_);
}

void FormTest::PutTemplate(TemplateKind kind) {
  const QString path = QDir::current().filePath(QStringLiteral("p1108s.wav"));
  // QFile::copy does not overwrite an existing file.
  QFile::remove(path);
  switch (kind) {
    case TemplateKind::kShipped:
      ASSERT_TRUE(QFile::copy(QStringLiteral(TERNWICK_TEMPLATE_PATH), path));
      break;
    case TemplateKind::kFiveSeconds:
      writeRampWave(path, 55125);
      break;
    case TemplateKind::kMissing:
      break;
    case TemplateKind::kGarbage: {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("This is a text file that only has the name of a wave file.\n");
      break;
    }
  }
}

void FormTest::StartForm(TemplateKind kind) {
  PutTemplate(kind);
  auto backend = std::make_unique<VirtualBackend>();
  // Taken before the move leaves the unique_ptr empty.
  backend_ = backend.get();
  form_ = createForm1(std::move(backend));
}
