#include "corvel_domain/contracts/file_system/restore_document_selection_result.h"

#include "test_support/qt_test_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvel::domain {
namespace {

// Read access to one real file; counts its releases.
class FileHandle final : public RestoreDocumentHandle {
public:
    explicit FileHandle(QString path) : path_(std::move(path)) {}
    std::unique_ptr<QIODevice> openForRead() override {
        auto file = std::make_unique<QFile>(path_);
        if (!file->open(QIODevice::ReadOnly)) {
            return nullptr;
        }
        return file;
    }
    void release() override { ++releases; }
    int releases = 0;

private:
    QString path_;
};

TEST(RestoreDocumentSelectionResultTest, OnlyASelectionCarriesTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("backup.crvlbk"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("CRVLBK01");
    file.close();

    auto handle = std::make_shared<FileHandle>(path);
    const auto selected = RestoreDocumentSelectionResult::selected(handle);
    EXPECT_EQ(selected.status(), RestoreDocumentSelectionStatus::selected);
    auto device = selected.file()->openForRead();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->readAll(), QByteArray("CRVLBK01"));
    selected.file()->release();
    EXPECT_EQ(handle->releases, 1);

    for (const auto status :
         {RestoreDocumentSelectionStatus::cancelled, RestoreDocumentSelectionStatus::denied,
          RestoreDocumentSelectionStatus::providerLost, RestoreDocumentSelectionStatus::failed}) {
        EXPECT_EQ(RestoreDocumentSelectionResult::withoutFile(status).file(), nullptr);
    }
    EXPECT_THROW(RestoreDocumentSelectionResult::selected(nullptr), ArgumentError);
    EXPECT_THROW(
        RestoreDocumentSelectionResult::withoutFile(RestoreDocumentSelectionStatus::selected),
        ArgumentError);
}

}  // namespace
}  // namespace corvel::domain
