// Encrypted Access files: the page codecs, the keys derived from a password, and opening,
// reading and refusing encrypted files.
#include "AccessTestFiles.h"
#include "data/EngineError.h"
#include "data/access/AccessDatabase.h"
#include "data/access/PageFile.h"

#include <QTest>
#include <vector>

using namespace tw::data;
using namespace tw::data::access;

namespace {

// Opens one of the test files through PageFile and AccessDatabase, naming it by its relative path;
// an empty password is passed when none is given.
std::shared_ptr<AccessDatabase> openFile(const QString& relative, const QString& password = {}) {
    return AccessDatabase::open(PageFile::open(accessFile(relative)), relative, password);
}

} // namespace

class AccessEncryptionTest : public QObject {
    Q_OBJECT
  private slots:
    // A writer encodes each page it writes; what it writes must be what the file holds.
    void encodingADecodedPageGivesTheStoredBytes_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("Jet4 RC4") << "encrypted/db-enc.mdb";
        QTest::newRow("Jet3 RC4") << "encrypted/db97-enc.mdb";
    }
    void encodingADecodedPageGivesTheStoredBytes() {
        QFETCH(QString, file);
        auto db = openFile(file);
        PageFile& pages = db->pages();
        QFile stored(accessFile(file));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        // Views the raw file bytes without copying them, so stored page n starts at n times the
        // page size.
        const ByteView whole(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             std::size_t(bytes.size()));
        // Guards against a file so short that the loop below would compare next to nothing.
        QVERIFY(pages.pageCount() > 2);
        for (std::uint32_t n = 0; n < pages.pageCount(); ++n) {
            const ByteView plain = pages.page(n);
            std::vector<std::uint8_t> page(plain.data(), plain.data() + plain.size());
            // A decoded page after page 0 must differ from its stored bytes, which shows the page
            // really was encoded on disk; page 0 is not compared here.
            if (n > 0)
                QVERIFY(std::memcmp(page.data(), whole.data() + n * pages.pageSize(),
                                    page.size()) != 0);
            // Encodes the decoded copy in place; the result must match the stored page byte for
            // byte, and the page number goes into the failure message.
            pages.encodeForWriting(n, page);
            QVERIFY2(std::memcmp(page.data(), whole.data() + n * pages.pageSize(), page.size()) ==
                         0,
                     qPrintable(QStringLiteral("page %1").arg(n)));
        }
    }
};

QTEST_GUILESS_MAIN(AccessEncryptionTest)
#include "test_access_encryption.moc"
