#include "host/desktop_files.h"
#include "corvel_base/crypto/sha256.h"
#include "host/copy_new_file.h"
#include "host/tests/host_test_support.h"
#include "host/tests/keychain_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimwell::host {
namespace {

using desktop::platform::EngineMessenger;
using desktop::platform::MethodReply;
using desktop::platform::StandardList;
using desktop::platform::StandardMap;
using desktop::platform::StandardValue;

MethodReply filesError(const char* code) {
    return testing::errorReply(code, DesktopFiles::message);
}
MethodReply filesOk(const StandardValue& value = {}) {
    return MethodReply::success(value);
}

// Panels that the test answers: each request waits until the test completes it.
class ScriptedFilePanels : public DesktopFilePanels {
public:
    void beginOpen(QWidget*, const OpenPanel& panel, Completion done) override {
        openPanels.append(panel);
        pending = std::move(done);
    }
    void beginSave(QWidget*, const SavePanel& panel, Completion done) override {
        savePanels.append(panel);
        pending = std::move(done);
    }
    void choose(const QString& path) { std::exchange(pending, {})({false, path}); }
    void cancel() { std::exchange(pending, {})({true, {}}); }

    QList<OpenPanel> openPanels;
    QList<SavePanel> savePanels;
    Completion pending;
};

QString sha256Of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? corvel::base::Sha256::hexDigest(file.readAll())
                                          : QString();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class FilesChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(privateRoot() + "/production/exports"));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("user")));
        panels = std::make_shared<ScriptedFilePanels>();
        files = std::make_unique<DesktopFiles>(messenger.hostSide(), &window, panels, privateRoot(),
                                               [this](const QString& path) {
                                                   opened.append(path);
                                                   return openSucceeds;
                                               });
    }

    QString privateRoot() const { return dir.filePath("data/BrimwellDesktop"); }
    QString privatePath(const QString& name) const { return privateRoot() + "/production/" + name; }
    QString userPath(const QString& name) const { return dir.filePath("user/" + name); }

    // Sends a call and returns at once; the reply arrives in `reply`.
    void send(const QString& method, const StandardValue& arguments) {
        reply.reset();
        desktop::platform::MethodChannel(messenger.appSide(), DesktopFiles::channelName)
            .invokeMethod(method, arguments, [this](MethodReply r) { reply = std::move(r); });
        testing::spinFor(20);
    }
    std::optional<MethodReply> call(const QString& method, const StandardValue& arguments = {}) {
        return testing::invokeAndWait(messenger.appSide(), DesktopFiles::channelName, method,
                                      arguments);
    }
    std::optional<MethodReply> answered() {
        testing::spinUntil([this] { return reply.has_value(); });
        return reply;
    }
    std::optional<MethodReply> pickChoosing(const QString& kind, const QString& path) {
        send("pick", kind);
        if (!panels->pending) {
            return answered();
        }
        panels->choose(path);
        return answered();
    }
    std::optional<MethodReply> saveChoosing(const StandardMap& arguments, const QString& path) {
        send("saveExport", arguments);
        if (!panels->pending) {
            return answered();
        }
        panels->choose(path);
        return answered();
    }
    StandardMap exportOf(const QString& name, const QString& source) {
        return StandardMap{{"name", name}, {"source", source}};
    }

    QTemporaryDir dir;
    EngineMessenger messenger;
    QWidget window;
    std::shared_ptr<ScriptedFilePanels> panels;
    std::unique_ptr<DesktopFiles> files;
    std::optional<MethodReply> reply;
    QStringList opened;
    bool openSucceeds = true;
};

TEST_F(FilesChannel, PickOffersTheKindsExtensionsAndHoldsWhatWasChosen) {
    writeFile(userPath("Statement.PDF"), "%PDF");
    writeFile(userPath("stays.csv"), "a,b");
    EXPECT_EQ(pickChoosing("document", userPath("Statement.PDF")),
              filesOk(userPath("Statement.PDF")));
    ASSERT_EQ(panels->openPanels.size(), 1);
    EXPECT_EQ(panels->openPanels[0].title, "Choose Brimwell document");
    EXPECT_EQ(panels->openPanels[0].extensions, QStringList({"pdf", "png", "jpg", "jpeg"}));
    EXPECT_EQ(pickChoosing("backup", userPath("stays.csv")), filesError("unsupported_type"));
    EXPECT_EQ(panels->openPanels.last().extensions, QStringList({"crvlbk", "crvlbackup"}));
    EXPECT_EQ(pickChoosing("csv", QString()), filesError("unsupported_type"));
    send("pick", "csv");
    panels->cancel();
    EXPECT_EQ(answered(), filesOk());

    for (const StandardValue& kind :
         {StandardValue("Document"), StandardValue(), StandardValue(1)}) {
        EXPECT_EQ(call("pick", kind), filesError("picker_unavailable"));
    }
    EXPECT_EQ(call("scopeCount"), filesOk(1));
}

TEST_F(FilesChannel, OnePanelAtATime) {
    writeFile(userPath("stays.csv"), "a,b");
    send("pick", "csv");
    ASSERT_TRUE(panels->pending);
    const auto first = std::exchange(panels->pending, {});
    EXPECT_EQ(call("pick", "csv"), filesError("picker_unavailable"));
    writeFile(privatePath("report.pdf"), "%PDF");
    EXPECT_EQ(call("saveExport", exportOf("report.pdf", privatePath("report.pdf"))),
              filesError("invalid_argument"));
    first({false, userPath("stays.csv")});
    EXPECT_EQ(answered(), filesOk(userPath("stays.csv")));
    EXPECT_EQ(pickChoosing("csv", userPath("stays.csv")), filesOk(userPath("stays.csv")));
}

TEST_F(FilesChannel, SelectionsAreCountedUntilEveryHandOutIsReleased) {
    writeFile(userPath("a.csv"), "a");
    ASSERT_TRUE(QFile::link(userPath("a.csv"), userPath("link.csv")));
    EXPECT_EQ(pickChoosing("csv", userPath("link.csv")), filesError("file_unavailable"));
    EXPECT_EQ(call("scopeCount"), filesOk(0));
    EXPECT_EQ(call("releaseSelection", userPath("link.csv")), filesError("invalid_argument"));

    EXPECT_EQ(pickChoosing("csv", userPath("a.csv")), filesOk(userPath("a.csv")));
    EXPECT_EQ(pickChoosing("csv", userPath("a.csv")), filesOk(userPath("a.csv")));
    EXPECT_EQ(call("scopeCount"), filesOk(2));
    EXPECT_EQ(call("releaseSelection", userPath("a.csv")), filesOk());
    EXPECT_EQ(call("scopeCount"), filesOk(1));
    EXPECT_EQ(call("releaseSelection", userPath("a.csv")), filesOk());
    EXPECT_EQ(call("scopeCount"), filesOk(0));
    EXPECT_EQ(call("releaseSelection", userPath("a.csv")), filesError("invalid_argument"));
    EXPECT_EQ(call("releaseSelection", userPath("never.csv")), filesError("invalid_argument"));
    EXPECT_EQ(call("releaseSelection", 3), filesError("invalid_argument"));
}

TEST_F(FilesChannel, ExportNamesAndSourcesAreChecked) {
    writeFile(privatePath("report.pdf"), "%PDF-report");
    const QString source = privatePath("report.pdf");
    const struct {
        QString name;
        bool accepted;
    } names[] = {
        {"Report 2024_v1.2-final.pdf", true},
        {"a" + QString(150, 'b') + ".zip", true},
        {"a" + QString(151, 'b') + ".zip", false},
        {" report.pdf", false},
        {".report.pdf", false},
        {"-report.pdf", false},
        {"_report.pdf", false},
        {"report..v2.pdf", false},
        {"report.PDF", false},
        {"report.txt", false},
        {"report/x.pdf", false},
        {"report.pdf\n", false},
        {"report.pdf\r\n", false},
    };
    for (const auto& c : names) {
        send("saveExport", exportOf(c.name, source));
        EXPECT_EQ(panels->pending != nullptr, c.accepted) << c.name.toStdString();
        if (panels->pending) {
            EXPECT_EQ(panels->savePanels.last().proposedName, c.name);
            panels->cancel();
            EXPECT_EQ(answered(), filesOk());
        } else {
            EXPECT_EQ(answered(), filesError("invalid_argument")) << c.name.toStdString();
        }
    }
    ASSERT_FALSE(panels->savePanels.isEmpty());
    EXPECT_EQ(panels->savePanels[0].title, "Save Brimwell export");
    EXPECT_EQ(panels->savePanels[0].message,
              "Choose a new filename. Existing files will not be replaced.");
    EXPECT_EQ(panels->savePanels[0].extension, "pdf");

    writeFile(userPath("outside.pdf"), "x");
    ASSERT_TRUE(QFile::link(source, privatePath("link.pdf")));
    const StandardValue badArguments[] = {
        exportOf("report.pdf", userPath("outside.pdf")),
        exportOf("report.pdf", privatePath("link.pdf")),
        exportOf("report.pdf", privatePath("missing.pdf")),
        exportOf("report.pdf", privatePath("exports")),
        exportOf("report.pdf", "production/report.pdf"),
        exportOf("report.pdf", privateRoot() + "/production/../production/report.pdf/.."),
        StandardMap{{"name", "report.pdf"}},
        StandardMap{{"name", "report.pdf"}, {"source", source}, {"extra", 1}},
        "report.pdf",
    };
    for (const StandardValue& arguments : badArguments) {
        EXPECT_EQ(call("saveExport", arguments), filesError("invalid_argument"));
    }
    EXPECT_TRUE(panels->pending == nullptr);
}

TEST_F(FilesChannel, SavingNeverReplacesAFileAndNewExportsArePrivate) {
    const QByteArray content(3 * 1048576 + 17, 'r');
    writeFile(privatePath("report.pdf"), content);
    const StandardMap request = exportOf("report.pdf", privatePath("report.pdf"));

    writeFile(userPath("existing.pdf"), "the user's own file");
    const QString before = sha256Of(userPath("existing.pdf"));
    EXPECT_EQ(saveChoosing(request, userPath("existing.pdf")), filesError("save_failed"));
    EXPECT_EQ(sha256Of(userPath("existing.pdf")), before);

    EXPECT_EQ(saveChoosing(request, userPath("Saved.PDF")), filesOk(userPath("Saved.PDF")));
    EXPECT_EQ(sha256Of(userPath("Saved.PDF")), corvel::base::Sha256::hexDigest(content));
    EXPECT_EQ(testing::fileMode(userPath("Saved.PDF")), 0600u);
    EXPECT_EQ(QDir(dir.filePath("user")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // Once saved, a path stays registered: saving there again fails.
    EXPECT_EQ(saveChoosing(request, userPath("Saved.PDF")), filesError("save_failed"));
    EXPECT_EQ(saveChoosing(request, userPath("saved.txt")), filesError("unsupported_type"));
    EXPECT_EQ(saveChoosing(request, QString()), filesError("unsupported_type"));
    EXPECT_EQ(saveChoosing(request, dir.filePath("no/such/folder.pdf")), filesError("save_failed"));

    EXPECT_EQ(call("openExport", userPath("Saved.PDF")), filesOk());
    EXPECT_EQ(opened, QStringList{userPath("Saved.PDF")});
    EXPECT_EQ(call("openExport", userPath("existing.pdf")), filesError("file_unavailable"));
    openSucceeds = false;
    EXPECT_EQ(call("openExport", userPath("Saved.PDF")), filesError("preview_unavailable"));
    ASSERT_TRUE(QFile::remove(userPath("Saved.PDF")));
    EXPECT_EQ(call("openExport", userPath("Saved.PDF")), filesError("file_unavailable"));
}

TEST_F(FilesChannel, CapacityAndOpenPdfTakeOnlyPrivatePaths) {
    writeFile(privatePath("scan.pdf"), "%PDF");
    writeFile(privatePath("scan.png"), "png");
    ASSERT_TRUE(QFile::link(privatePath("exports"), privatePath("linked")));
    const auto capacity = call("capacity", privatePath("exports"));
    ASSERT_TRUE(capacity && capacity->isSuccess());
    EXPECT_GT(*capacity->value().toInteger(), 0);
    for (const QString& path : {QString("/tmp"), dir.filePath("user"), privatePath("linked"),
                                privatePath("scan.pdf"), privateRoot() + "/../BrimwellDesktop/x"}) {
        EXPECT_EQ(call("capacity", path), filesError("file_unavailable")) << path.toStdString();
    }
    EXPECT_EQ(call("capacity", StandardList{}), filesError("invalid_argument"));

    EXPECT_EQ(call("openPdf", privatePath("scan.pdf")), filesOk());
    EXPECT_EQ(opened, QStringList{privatePath("scan.pdf")});
    EXPECT_EQ(call("openPdf", privatePath("scan.png")), filesError("unsupported_type"));
    writeFile(userPath("outside.pdf"), "%PDF");
    EXPECT_EQ(call("openPdf", userPath("outside.pdf")), filesError("unsupported_type"));
    openSucceeds = false;
    EXPECT_EQ(call("openPdf", privatePath("scan.pdf")), filesError("preview_unavailable"));
}

TEST_F(FilesChannel, UnknownMethodsNeedATextArgumentToBeUnknown) {
    EXPECT_EQ(call("revealInFinder", "/x"), MethodReply::notImplemented());
    EXPECT_EQ(call("revealInFinder", StandardMap{}), filesError("invalid_argument"));
    EXPECT_EQ(call("revealInFinder"), filesError("invalid_argument"));
}

TEST_F(FilesChannel, ACompletionAfterTheServiceIsGoneSendsNothing) {
    send("pick", "csv");
    ASSERT_TRUE(panels->pending);
    files.reset();
    panels->cancel();
    testing::spinFor(50);
    EXPECT_FALSE(reply.has_value());
    EXPECT_EQ(call("pick", "csv"), MethodReply::missingHandler());
}

TEST(CopyNewFile, FailuresLeaveNothingBehind) {
    QTemporaryDir dir;
    writeFile(dir.filePath("source"), "bytes");
    writeFile(dir.filePath("taken"), "kept");
    const auto errorOf = [](const std::expected<void, int>& copied) {
        return copied ? 0 : copied.error();
    };
    EXPECT_EQ(errorOf(copyNewFile(dir.filePath("source"), dir.filePath("taken"))), EEXIST);
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    EXPECT_EQ(errorOf(copyNewFile(dir.filePath("source"), dir.filePath("dangling"))), EEXIST);
    EXPECT_EQ(errorOf(copyNewFile(dir.filePath("missing"), dir.filePath("new"))), ENOENT);
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"dangling", "source", "taken"}));
    ASSERT_TRUE(copyNewFile(dir.filePath("source"), dir.filePath("new")));
    EXPECT_EQ(sha256Of(dir.filePath("new")), corvel::base::Sha256::hexDigest("bytes"));
}

// Copies <source> to <destination>; the test feeds the source through a FIFO
// and kills this process while the copy waits for more.
const testing::HelperRegistration copyHelper("copy-new", [](const QStringList& arguments) {
    std::cout << "copying" << std::endl;
    const auto copied = copyNewFile(arguments.value(0), arguments.value(1));
    std::cout << (copied ? "copied" : "failed") << std::endl;
    return 0;
});

TEST(CopyNewFile, AKillMidCopyLeavesNothingAtTheName) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("source.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString destination = dir.filePath("export.zip");
    QProcess* copier = testing::startHelper("copy-new", {fifo, destination});
    ASSERT_TRUE(copier->waitForReadyRead(10000));
    const int feed = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
    ASSERT_GE(feed, 0);
    const QByteArray chunk(65536, 'z');
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(::write(feed, chunk.constData(), chunk.size()), chunk.size());
    }
    // The copy has written some of it and now waits on the FIFO.
    ASSERT_TRUE(testing::spinUntil([&] {
        const QStringList partial =
            QDir(dir.path()).entryList({".brimwell-export-*.part"}, QDir::Files | QDir::Hidden);
        return !partial.isEmpty() && QFileInfo(dir.filePath(partial[0])).size() > 0;
    }));
    ::kill(static_cast<pid_t>(copier->processId()), SIGKILL);
    ASSERT_TRUE(copier->waitForFinished(10000));
    ::close(feed);
    EXPECT_EQ(copier->exitStatus(), QProcess::CrashExit);
    delete copier;
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_FALSE(QFileInfo(destination).isSymLink());
}

TEST(QtFilePanels, PanelsAreWindowModalDialogsWithTheirTitleAndMessage) {
    QTemporaryDir dir;
    writeFile(dir.filePath("stays.csv"), "a,b");
    QWidget window;
    window.resize(900, 700);
    window.show();
    QtFilePanels panels;
    std::optional<FilePanelChoice> choice;
    panels.beginOpen(&window, {"Choose Brimwell csv", {"csv"}},
                     [&](const FilePanelChoice& c) { choice = c; });
    auto* open = window.findChild<QFileDialog*>("BrimwellOpenPanel");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->windowTitle(), "Choose Brimwell csv");
    EXPECT_EQ(open->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(open->testOption(QFileDialog::DontResolveSymlinks));
    open->setDirectory(dir.path());
    testing::spinFor(50);
    const QString shots = QStringLiteral(CORVEL_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    EXPECT_TRUE(open->grab().save(shots + "/host_open_panel.png"));
    auto* fileName = open->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(fileName, nullptr);
    fileName->setText("stays.csv");
    static_cast<QDialog*>(open)->accept();
    ASSERT_TRUE(testing::spinUntil([&] { return choice.has_value(); }));
    EXPECT_FALSE(choice->cancelled);
    EXPECT_EQ(choice->path, dir.filePath("stays.csv"));

    choice.reset();
    panels.beginSave(
        &window,
        {"Save Brimwell export", "Choose a new filename. Existing files will not be replaced.",
         "report.pdf", "pdf"},
        [&](const FilePanelChoice& c) { choice = c; });
    auto* save = window.findChild<QFileDialog*>("BrimwellSavePanel");
    ASSERT_NE(save, nullptr);
    auto* message = save->findChild<QLabel*>("BrimwellSavePanelMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Choose a new filename. Existing files will not be replaced.");
    save->setDirectory(dir.path());
    testing::spinFor(50);
    EXPECT_TRUE(save->grab().save(shots + "/host_save_panel.png"));
    save->reject();
    ASSERT_TRUE(testing::spinUntil([&] { return choice.has_value(); }));
    EXPECT_TRUE(choice->cancelled);
}

}  // namespace
}  // namespace brimwell::host
