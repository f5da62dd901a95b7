// The file menu on the VirtualBackend, its dialogs answered by the test seam: what a save offers
// and writes (also while recording or playing), cancelling either dialog, a save and an open that
// fail as the user sees them, and opening good wave files from any state of the recorder.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <optional>

#include "components/label.h"
#include "components/timer.h"
#include "media/device/wave_audio_device.h"
#include "recorder/texts.h"
#include "tests/recorder/file_menu_support.h"
#include "tests/support/form_fixture.h"

namespace file_menu_test {
namespace {

using Mode = WaveAudioDevice::Mode;
using Kind = DialogSeam::FileDialogKind;

constexpr Pcm kTemplate{11025, 2, 8};
constexpr uint64_t kBpf = 2;
constexpr uint64_t kFramesPer100Ms = 1103;  // 100 ms at 11025 Hz, rounded up

QString here(const QString& name) { return QDir::current().absoluteFilePath(name); }

QStringList listing(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class FileMenu : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    Start(TemplateKind::kFiveSeconds);
  }

  void Start(TemplateKind kind) {
    StartForm(kind);
    // The poll is not under test here.
    form().Timer1->SetEnabled(false);
    seam_.messages.clear();
    seam_.fileDialogs.clear();
    templateData_ = kind == TemplateKind::kFiveSeconds ? readSavedWave(here("p1108s.wav"), &why_)->data : Bytes{};
    input_ = countingPcm(kTemplate, 20 * kFramesPer100Ms, 3);
    backend_->setInput(kTemplateWave, input_);
  }

  // "ファイルを保存" / "ファイルを開く", the dialog answered with `name`; nullopt cancels it.
  void save(std::optional<QString> name) {
    seam_.fileAnswer = std::move(name);
    form().SaveM->trigger();
  }
  void open(std::optional<QString> name) {
    seam_.fileAnswer = std::move(name);
    form().FileOpenM->trigger();
  }
  QString offered() const { return seam_.fileDialogs.empty() ? QString("<none>") : seam_.fileDialogs.back().offered; }

  void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Exactly one error display came up, and it gives the cause and the file's name.
  void expectOneErrorNaming(DeviceError cause, const QString& name) {
    ASSERT_EQ(seam_.messages.size(), 1u) << testing::PrintToString(seam_.messages);
    const ShownMessage& shown = seam_.messages.front();
    EXPECT_TRUE(shown.text.startsWith(QString::fromUtf8(deviceErrorText(cause)))) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(name)) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.endsWith(u'.'));
    EXPECT_EQ(shown.caption, kTitle);
    EXPECT_EQ(shown.icon, MessageIcon::Stop);
  }

  // The recorder as the transport leaves it: stopped at `ms`, or playing or recording from there
  // (the first `frames` frames of the input already recorded).
  void arrange(Mode mode, int32_t ms, uint64_t frames = kFramesPer100Ms) {
    player().SetPosition(ms);
    if (mode == Mode::kPlaying) click(form().BitBtn2);
    if (mode == Mode::kRecording) click(form().BitBtn1);
    if (mode != Mode::kIdle) backend_->pump(frames, 512);
    player().Poll();  // as the next tick would
  }

  // The template with the first `frames` frames of the input inserted at `ms`.
  Bytes recorded(int32_t ms, uint64_t frames) const {
    const auto at = templateData_.begin() + uint64_t(ms) * kTemplate.rate / 1000 * kBpf;
    Bytes out(templateData_.begin(), at);
    out.insert(out.end(), input_.begin(), input_.begin() + frames * kBpf);
    out.insert(out.end(), at, templateData_.end());
    return out;
  }

  struct Snapshot {
    bool open;
    Mode mode;
    int32_t position;
    int32_t tag;
    QString status;
    int interval;
    std::string fileName;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() {
    return {player().IsOpen(), player().Device().mode(), player().Position(), player().Tag,
            form().Label5->Caption(), form().Timer1->Interval(), player().FileName};
  }

  Bytes templateData_;
  Bytes input_;
  std::string why_;
};

// ---- saving

TEST_F(FileMenu, SaveOffersTheDefaultNameAtFirstThenTheNameSavedUnderLast) {
  save(here("新規.wav"));
  ASSERT_EQ(seam_.fileDialogs.size(), 1u);
  EXPECT_EQ(seam_.fileDialogs[0].kind, Kind::Save);
  EXPECT_EQ(seam_.fileDialogs[0].filter, saveFileFilter());
  EXPECT_EQ(offered(), QStringLiteral("新規.wav"));
  expectWave(here("新規.wav"), kTemplate, templateData_);

  save(here("二つ目 take.wav"));
  EXPECT_EQ(offered(), here("新規.wav"));
  expectWave(here("二つ目 take.wav"), kTemplate, templateData_);

  save(std::nullopt);
  EXPECT_EQ(offered(), here("二つ目 take.wav"));
  save(std::nullopt);
  EXPECT_EQ(offered(), here("二つ目 take.wav"));  // a cancelled dialog leaves the name alone
  EXPECT_EQ(player().FileName, here("二つ目 take.wav").toStdString());
  EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
}

// The save takes the element as it is at that moment and stops nothing: the recording or the
// playback goes on from where it was, with nothing lost or doubled.
TEST_F(FileMenu, SaveWritesTheElementAsItIsNowAndStopsNothing) {
  const struct {
    const char* what;
    Mode mode;
  } cases[] = {{"stopped", Mode::kIdle}, {"playing", Mode::kPlaying}, {"recording", Mode::kRecording}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(TemplateKind::kFiveSeconds);
    arrange(c.mode, 2000);
    const Snapshot before = snapshot();
    const uint64_t taken = c.mode == Mode::kRecording ? kFramesPer100Ms : 0;

    save(here("take.wav"));

    expectWave(here("take.wav"), kTemplate, recorded(2000, taken));
    Snapshot after = snapshot();
    after.fileName = before.fileName;
    EXPECT_EQ(after, before);
    EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);

    // And goes on: the next frames follow on from the save's.
    backend_->clearPlayed();
    backend_->pump(kFramesPer100Ms, 17);
    if (c.mode == Mode::kPlaying) {
      const auto from = templateData_.begin() + (22050 + kFramesPer100Ms) * kBpf;  // 2000 ms on
      EXPECT_TRUE(backend_->played(kTemplateWave) == Bytes(from, from + kFramesPer100Ms * kBpf));
    }
    if (c.mode == Mode::kRecording) {
      click(form().BitBtn5);
      EXPECT_TRUE(player().Device().elementBytes() == recorded(2000, 2 * kFramesPer100Ms));
    }
  }
}

TEST_F(FileMenu, SavingAgainWritesWhatTheElementHoldsThen) {
  arrange(Mode::kRecording, 1000, 3 * kFramesPer100Ms);
  click(form().BitBtn5);
  save(here("take.wav"));
  expectWave(here("take.wav"), kTemplate, recorded(1000, 3 * kFramesPer100Ms));

  click(form().BitBtn1);  // records on at the end of the first take
  backend_->pump(5 * kFramesPer100Ms, 512);
  click(form().BitBtn5);
  save(here("take.wav"));

  expectWave(here("take.wav"), kTemplate, recorded(1000, 8 * kFramesPer100Ms));
  EXPECT_EQ(listing(QDir::currentPath()).join(u'|'), QStringLiteral("p1108s.wav|take.wav"));
  EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
}

TEST_F(FileMenu, CancellingTheSaveDialogSavesNothing) {
  const struct {
    const char* what;
    bool fileExists;
    Mode mode;
  } cases[] = {{"no file has the name", false, Mode::kIdle},
               {"a file has the name, while recording", true, Mode::kRecording}};
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.what);
    Start(TemplateKind::kFiveSeconds);
    const Bytes earlier = waveBytes({8000, 1, 16}, Bytes(100, 7));
    if (c.fileExists) writeAll(here("新規.wav"), earlier);
    arrange(c.mode, 2000);
    const QStringList files = listing(QDir::currentPath());
    const Snapshot before = snapshot();

    save(std::nullopt);

    ASSERT_EQ(seam_.fileDialogs.size(), 1u);
    EXPECT_EQ(listing(QDir::currentPath()).join(u'|'), files.join(u'|'));
    if (c.fileExists) {
      EXPECT_TRUE(readAll(here("新規.wav")) == earlier);
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
  };
  for (const auto& c : cases) checkRow(c);
}

// A save that cannot be done says why in the error display, naming the file, and loses nothing
// of the recording that goes on meanwhile. Every cause, and the files it must leave as they were,
// are the device's table (tests/media/save_test.cpp); this is the one that reaches the user.
TEST_F(FileMenu, AFailedSaveNamesTheCauseAndTheRecordingGoesOn) {
  arrange(Mode::kRecording, 2000);
  const QString name = here("no such folder/take.wav");

  save(name);

  ASSERT_NO_FATAL_FAILURE(expectOneErrorNaming(DeviceError::kSaveFolderMissing, name));
  EXPECT_EQ(listing(QDir::currentPath()).join(u'|'), QStringLiteral("p1108s.wav"));
  EXPECT_EQ(player().Device().mode(), Mode::kRecording);
  backend_->pump(kFramesPer100Ms, 512);
  click(form().BitBtn5);
  seam_.messages.clear();
  save(here("good.wav"));
  EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
  expectWave(here("good.wav"), kTemplate, recorded(2000, 2 * kFramesPer100Ms));
}

// The template is never a save target, by any name that leads to it: refused before anything is
// written, with the template, the folder and FileName as they were, and the next save under
// another name takes the whole recording. Another file, even one with the same bytes or the same
// name in another folder, saves as usual.
TEST_F(FileMenu, TheTemplateIsRefusedAsASaveTargetUnderEveryName) {
  const QString kRefused = QStringLiteral("ﾃﾝﾌﾟﾚｰﾄには保存できません: p1108s.wav.");
  const struct {
    const char* what;
    const char* name;  // answered in the dialog; relative names against the working folder
    bool refused;
    TemplateKind start = TemplateKind::kFiveSeconds;
  } cases[] = {
      {"its bare name", "p1108s.wav", true},
      {"a relative path", "./sub/../p1108s.wav", true},
      {"its absolute name", "<here>/p1108s.wav", true},
      {"a symlink to it", "link.wav", true},
      {"a hard link to it", "hard.wav", true},
      {"through a symlinked folder", "folder-link/p1108s.wav", true},
      {"its name while it is missing", "p1108s.wav", true, TemplateKind::kMissing},
      {"a copy of it", "copy.wav", false},
      {"its name in another folder", "sub/p1108s.wav", false},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.what);
    for (const char* left : {"link.wav", "hard.wav", "copy.wav", "folder-link", "elsewhere.wav", "other.wav"})
      QFile::remove(left);
    QDir("sub").removeRecursively();
    Start(c.start);
    ASSERT_TRUE(QDir::current().mkpath("sub"));
    if (c.start != TemplateKind::kMissing) {
      ASSERT_EQ(::symlink("p1108s.wav", "link.wav"), 0);
      ASSERT_EQ(::link("p1108s.wav", "hard.wav"), 0);
      ASSERT_TRUE(QFile::copy("p1108s.wav", "copy.wav"));
    } else {
      // Nothing is open to record into: open a file of its own, and the name is still refused.
      writeAll(here("other.wav"), waveBytes(kTemplate, Bytes(400, 0x80)));
      open(here("other.wav"));
    }
    ASSERT_EQ(::symlink(".", "folder-link"), 0);
    const Bytes templateFile = readAll(here("p1108s.wav"));
    arrange(Mode::kRecording, 0);
    click(form().BitBtn5);
    const Bytes element = player().Device().elementBytes();
    const QStringList files = listing(QDir::currentPath());
    const std::string fileName = player().FileName;
    QString name = QString::fromUtf8(c.name);
    name.replace(QStringLiteral("<here>"), QDir::currentPath());
    seam_.messages.clear();

    save(name);

    if (c.refused) {
      EXPECT_EQ(seam_.messages, (std::vector<ShownMessage>{{kRefused, kTitle, MessageIcon::Stop}}));
      EXPECT_TRUE(readAll(here("p1108s.wav")) == templateFile);
      EXPECT_EQ(listing(QDir::currentPath()).join(u'|'), files.join(u'|'));
      EXPECT_EQ(player().FileName, fileName);
      seam_.messages.clear();
      save(here("elsewhere.wav"));
      EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
      expectWave(here("elsewhere.wav"), kTemplate, element);
    } else {
      EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
      expectWave(name, kTemplate, element);
      EXPECT_TRUE(readAll(here("p1108s.wav")) == templateFile);
    }
  };
  for (const auto& c : cases) checkRow(c);
}

// ---- opening

// A file in a format of its own: the device takes the format from the file it opens.
constexpr Pcm kOther{22050, 1, 16};

TEST_F(FileMenu, OpenMakesTheChosenFileTheElementFromAnyState) {
  const struct {
    const char* what;
    TemplateKind start;
    Mode mode;
    Pcm format;
  } cases[] = {
      {"stopped", TemplateKind::kFiveSeconds, Mode::kIdle, kTemplate},
      {"playing", TemplateKind::kFiveSeconds, Mode::kPlaying, kOther},
      {"recording", TemplateKind::kFiveSeconds, Mode::kRecording, kTemplate},
      {"no device open", TemplateKind::kMissing, Mode::kIdle, kOther},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.what);
    Start(c.start);
    const bool hadDevice = player().IsOpen();
    if (hadDevice) arrange(c.mode, 2000);
    const Bytes templateFile = readAll(here("p1108s.wav"));
    const Bytes data = countingPcm(c.format, c.format.rate * 2, 50);  // 2000 ms
    writeAll(here("chosen.wav"), waveBytes(c.format, data));
    const Snapshot before = snapshot();

    open(here("chosen.wav"));

    ASSERT_EQ(seam_.fileDialogs.size(), 1u);
    EXPECT_EQ(seam_.fileDialogs[0].kind, Kind::Open);
    EXPECT_EQ(seam_.fileDialogs[0].filter, openFileFilter());
    EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
    ASSERT_TRUE(player().IsOpen());
    EXPECT_EQ(player().Device().mode(), Mode::kIdle);
    EXPECT_EQ(player().Position(), 0);
    EXPECT_EQ(player().Length(), 2000);
    EXPECT_TRUE(player().Device().elementBytes() == data);
    EXPECT_EQ(player().FileName, here("chosen.wav").toStdString());
    // The recorder's state is the last command's, as after the new-file command.
    EXPECT_EQ(player().Tag, before.tag);
    EXPECT_EQ(form().Label5->Caption(), before.status);
    // The element before was dropped unsaved: the template is as it was.
    EXPECT_TRUE(readAll(here("p1108s.wav")) == templateFile);

    // It plays in its own format, from the start.
    click(form().BitBtn2);
    backend_->clearPlayed();
    backend_->pump(c.format.rate * 3, 512);
    const WaveFormat opened{c.format.rate, c.format.channels, c.format.bits};
    EXPECT_EQ(backend_->format(), streamFormatFor(opened));
    EXPECT_TRUE(backend_->played(opened) == data);

    // And the next save offers its name.
    save(std::nullopt);
    EXPECT_EQ(offered(), here("chosen.wav"));
    EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
  };
  for (const auto& c : cases) checkRow(c);
}

// A file the device cannot take is said so with the device's own text, and nothing else changes:
// it is read and checked before the element is dropped, so a recording going on goes on, and what
// was recorded can still be saved. Each kind of broken file is the reader's table
// (tests/media/wave_file_test.cpp); this is the one the user sees.
TEST_F(FileMenu, AFileThatCannotBeOpenedIsReportedAndKeepsWhatIsOpen) {
  arrange(Mode::kRecording, 2000);
  const QString name = here("a text file.wav");
  const Bytes text{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', '\n', '\n'};
  writeAll(name, text);
  const Snapshot before = snapshot();

  open(name);

  ASSERT_NO_FATAL_FAILURE(expectOneErrorNaming(DeviceError::kNotAudio, name));
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(backend_->running());
  EXPECT_TRUE(readAll(name) == text);  // opening never writes

  // The recording went on through it, and everything it took is saved.
  backend_->pump(kFramesPer100Ms, 512);
  click(form().BitBtn5);
  seam_.messages.clear();
  save(here("take.wav"));
  EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
  expectWave(here("take.wav"), kTemplate, recorded(2000, 2 * kFramesPer100Ms));
}

// A name typed without an extension is saved as a wave file, so that the open dialog's wave
// filter shows it; a name that has one keeps it.
TEST_F(FileMenu, ANameWithoutAnExtensionIsSavedWithWav) {
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {{"テスト", "テスト.wav"}, {"take.WAV", "take.WAV"}, {"memo.txt", "memo.txt"}, {"2026.12.20", "2026.12.20"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    save(here(QString::fromUtf8(c.typed)));
    expectWave(here(QString::fromUtf8(c.written)), kTemplate, templateData_);
    EXPECT_EQ(player().FileName, here(QString::fromUtf8(c.written)).toStdString());
  }
  EXPECT_FALSE(QFileInfo::exists(here("テスト")));
  EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
}

// A file dropped on the window (or named on the command line) opens as ファイルを開く opens the
// file its dialog chose, with no dialog: the same outcome, the same error display for a file that
// does not open, and what was open kept then.
TEST_F(FileMenu, ADroppedFileOpensAsTheOpenCommandOpensIt) {
  const QString good = here("dropped.wav");
  writeRampWave(good, 11025);
  arrange(Mode::kRecording, 2000);
  form().OnDropFile(good.toStdString());
  EXPECT_TRUE(seam_.fileDialogs.empty());
  EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
  EXPECT_EQ(player().FileName, good.toStdString());
  EXPECT_EQ(player().Length(), 1000);

  const struct {
    const char* what;
    QString name;
    DeviceError cause;
  } bad[] = {{"missing", here("nowhere.wav"), DeviceError::kFileNotFound},
             {"a folder", here("."), DeviceError::kIsDirectory}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    seam_.messages.clear();
    const Snapshot before = snapshot();
    form().OnDropFile(c.name.toStdString());
    expectOneErrorNaming(c.cause, c.name);
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(FileMenu, CancellingTheOpenDialogChangesNothing) {
  const struct {
    const char* what;
    TemplateKind start;
    Mode mode;
  } cases[] = {
      {"stopped", TemplateKind::kFiveSeconds, Mode::kIdle},
      {"playing", TemplateKind::kFiveSeconds, Mode::kPlaying},
      {"recording", TemplateKind::kFiveSeconds, Mode::kRecording},
      {"no device open", TemplateKind::kMissing, Mode::kIdle},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.what);
    Start(c.start);
    if (player().IsOpen()) arrange(c.mode, 2000);
    const Bytes element = player().IsOpen() ? player().Device().elementBytes() : Bytes{};
    const Snapshot before = snapshot();

    open(std::nullopt);

    ASSERT_EQ(seam_.fileDialogs.size(), 1u);
    EXPECT_EQ(seam_.fileDialogs[0].kind, Kind::Open);
    EXPECT_EQ(snapshot(), before);
    if (before.open) {
      EXPECT_TRUE(player().Device().elementBytes() == element);
    }
    EXPECT_TRUE(seam_.messages.empty()) << testing::PrintToString(seam_.messages);
  };
  for (const auto& c : cases) checkRow(c);
}

}  // namespace
}  // namespace file_menu_test
