// Encrypted Access files: the page codecs, the keys derived from a password, and opening,
// reading and refusing encrypted files.
#include "AccessEncryptedCopy.h"
#include "AccessPlainCopy.h"
#include "AccessTestFiles.h"
#include "EngineErrors.h"
#include "TestMain.h"
#include "engine/EngineError.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/crypto/EncryptionInfo.h"
#include "engines/access/crypto/OfficeEncryption.h"
#include "engines/access/crypto/OfficeKeys.h"
#include "engines/access/file/FileHeader.h"
#include "engines/access/file/PageFile.h"
#include "engines/access/table/TableReader.h"

#include <QMap>
#include <QTest>
#include <functional>
#include <vector>

using namespace tw::engine;
using namespace tw::access;

namespace {

// Opens a sample file by its path relative to the test data folder, and passes that relative path
// as the database's name, so error descriptions name it (wrongPasswordsAreRefusedAndChangeNothing
// checks that they do).
std::shared_ptr<AccessDatabase> openFile(const QString& relative, const QString& password = {}) {
    return AccessDatabase::open(PageFile::open(accessFile(relative)), relative, password);
}

// A file that cannot be opened gives an empty array rather than failing, so the comparisons or
// checks that use the result are what catch it.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lowercase hex, the form the expected keys and IVs below are written in.
QByteArray hex(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex();
}

// The view points into the array's own buffer, so the array must outlive every use of the view.
ByteView viewOf(const QByteArray& bytes) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    std::size_t(bytes.size()));
}

// Every row of a table, each as its values' text joined with '|'.
QStringList rowsOf(const std::shared_ptr<AccessDatabase>& db, const QString& table) {
    // One values vector is reused for every row, and each row is read by its index from 0 up to
    // rowCount(). A null value turns into an empty string, which is why a row reads as "4|".
    TableReader reader(db, table, {});
    QStringList rows;
    std::vector<QVariant> values;
    for (std::size_t r = 0; r < reader.rowCount(); ++r) {
        reader.read(r, values);
        QStringList fields;
        for (const QVariant& value : values)
            fields << value.toString();
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

using fixture::errorNumberOf;

// The Office-encrypted sample files and their passwords.
void addOfficeFiles() {
    // The file's path is relative to the test data folder, and the password is the right one for
    // that file.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::newRow("agile SHA-1") << "encrypted/db2007-enc.accdb"
                                 << "Test123";
    QTest::newRow("RC4 40-bit") << "encrypted/db2007-oldenc.accdb"
                                << "Test123";
    QTest::newRow("agile SHA-512") << "encrypted/db2013-enc.accdb"
                                   << "1234";
    QTest::newRow("non-standard AES") << "encrypted/db-nonstandard.accdb"
                                      << "password";
    QTest::newRow("RC4 128-bit") << "encrypted/office-agile-4.2.accdb"
                                 << "password";
    QTest::newRow("agile 4.4") << "encrypted/office-agile-4.4.accdb"
                               << "password";
    QTest::newRow("with password") << "password/V2010_with-password.accdb"
                                   << "password";
}

// What the key tests need from the raw file: its bytes, the descriptor parsed from page 0, and the
// header's encoding key, which is mixed into every page's block key.
struct FileStart {
    QByteArray bytes;
    EncryptionInfo info;
    std::uint32_t encodingKey = 0;
};

FileStart fileStart(const QString& relative) {
    FileStart start;
    start.bytes = readAll(accessFile(relative));
    // Only the first 4096 bytes are passed, because the descriptor lies inside page 0.
    start.info = EncryptionInfo::read(viewOf(start.bytes.left(4096)));
    start.encodingKey = FileHeader::read(viewOf(start.bytes)).encodingKey;
    return start;
}

// Writes the low 16 bits little-endian, so 0xD66 becomes the bytes 66 0D; any higher bits of the
// value are dropped.
void putU16(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    bytes[at] = char(value & 0xFFu);
    bytes[at + 1] = char((value >> 8) & 0xFFu);
}
// Little-endian, lowest byte first, so 20 is appended as 14 00 00 00.
void appendU32(QByteArray& bytes, std::uint32_t value) {
    for (int k = 0; k < 4; ++k)
        bytes.append(char((value >> (8 * k)) & 0xFFu));
}
void appendBytes(QByteArray& bytes, const Bytes& more) {
    bytes.append(reinterpret_cast<const char*>(more.data()), qsizetype(more.size()));
}

// Offset in page 0 of the descriptor's 16-bit length. The descriptor itself starts two bytes
// later, at infoAt, and may run to the end of page 0 at 4096, which allows at most 4096 - 0x29B =
// 3429 bytes.
constexpr qsizetype infoLengthAt = 0x299;
constexpr qsizetype infoAt = 0x29B;

// Replaces the EncryptionInfo of page 0 (and its length).
void putInfo(QByteArray& file, const QByteArray& info) {
    // Clears the old descriptor first, so that a shorter replacement leaves none of the longer
    // one's bytes behind.
    std::memset(file.data() + infoAt, 0, std::size_t(4096 - infoAt));
    putU16(file, infoLengthAt, std::uint32_t(info.size()));
    // Overwrites exactly info.size() bytes in place, so the file keeps its size and the pages
    // after page 0 stay where they were.
    file.replace(infoAt, info.size(), info);
}

QByteArray infoOf(const QByteArray& file) {
    // Reads the length little-endian from the two bytes that putU16 writes.
    const auto length =
        std::uint8_t(file[infoLengthAt]) | (std::uint8_t(file[infoLengthAt + 1]) << 8);
    return file.mid(infoAt, length);
}

// Encrypts a plain ACE file with the standard AES scheme (ECMA-376), written by our own code:
// no file of that kind from Access exists to test with. The descriptor is laid out here, by
// hand, as Office lays it out; the keys and pages come from the engine's key derivation.
QByteArray encryptWithStandardAes(QByteArray file, const QString& password,
                                  std::uint32_t encodingKey) {
    // The salt and the verifier below are fixed, so every run produces the same encrypted file.
    StandardEncryption standard;
    standard.flags = 0x24; // fCryptoAPI | fAES
    standard.algorithm = 0x660E;
    standard.keyBits = 128;
    standard.salt = {0x5a, 0x17, 0x03, 0xe2, 0x41, 0x9c, 0x77, 0x08,
                     0xd3, 0x2b, 0x66, 0x90, 0x1f, 0xc4, 0x35, 0xab};
    const Bytes verifier = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    StandardKeys keys(standard, OfficeScheme::StandardAes, officePasswordBytes(password));
    const auto [encryptedVerifier, encryptedHash] = keys.encryptVerifier(verifier);

    QByteArray header;
    // Eight 32-bit header fields: the flags, a zero, the algorithm, 0x8004, the key size of 128
    // bits, 0x18, and two zeros.
    for (std::uint32_t field :
         {standard.flags, 0u, standard.algorithm, 0x8004u, 128u, 0x18u, 0u, 0u})
        appendU32(header, field);
    // The provider name is stored as UTF-16LE by writing each character's low byte followed by a
    // zero byte. This works here only because the name is plain ASCII; the two zero bytes after it
    // end the string.
    for (QChar c : QStringLiteral("Microsoft Enhanced RSA and AES Cryptographic Provider"))
        header.append(char(c.unicode() & 0xFF)).append('\0');
    header.append(2, '\0');
    QByteArray info;
    // The version bytes 04 00 02 00, which the refusal test below also searches for and replaces
    // in a file's descriptor.
    info.append("\x04\x00\x02\x00", 4);
    appendU32(info, standard.flags);
    appendU32(info, std::uint32_t(header.size()));
    info.append(header);
    // A 16-byte salt follows, then the encrypted verifier, then the size of the verifier hash (20)
    // followed by the encrypted hash.
    appendU32(info, 16);
    appendBytes(info, standard.salt);
    appendBytes(info, encryptedVerifier);
    appendU32(info, 20);
    appendBytes(info, encryptedHash);
    putInfo(file, info);

    // The header block is masked by XOR, so XORing in the key stores it over a zero key.
    for (int k = 0; k < 4; ++k)
        file[0x3E + k] = char(std::uint8_t(file[0x3E + k]) ^ std::uint8_t(encodingKey >> (8 * k)));
    // Page 0 is left plain, and every whole 4096-byte page after it is encoded under its own page
    // number, at / 4096. A trailing part of a page shorter than 4096 bytes would stay as it is.
    auto codec = makeStandardPageCodec(standard, OfficeScheme::StandardAes, password, encodingKey);
    for (qsizetype at = 4096; at + 4096 <= file.size(); at += 4096)
        codec->encode(std::uint32_t(at / 4096),
                      std::span(reinterpret_cast<std::uint8_t*>(file.data() + at), 4096));
    return file;
}

std::shared_ptr<AccessDatabase> openBytes(const QByteArray& bytes, const QString& password) {
    // Reads from memory, so the bytes tests can open a changed or newly encrypted file without
    // writing it to disk. Errors then name "copy.accdb".
    return AccessDatabase::open(PageFile::fromBytes(bytes), QStringLiteral("copy.accdb"), password);
}

QMap<QString, QStringList> everyTable(const std::shared_ptr<AccessDatabase>& db) {
    // Only catalogue entries of type "TABLE" are read. A QMap keyed by table name makes two
    // databases compare equal whatever order their catalogues list the tables in.
    QMap<QString, QStringList> tables;
    for (const TableEntry& entry : tableEntries(db->objects()))
        if (entry.type == QLatin1String("TABLE"))
            tables[entry.name] = rowsOf(db, entry.name);
    return tables;
}

// The first 16 bytes that page 1 of an ACE file must hold once it is decoded;
// encodingADecodedPageGivesTheStoredBytes compares them.
const QByteArray pageOnePlainStart = QByteArray::fromHex("0101640f0100000000000000"
                                                         "0200bb0f");

} // namespace

// Every test only reads sample files or in-memory copies of them; none of them writes to a sample
// file.
class AccessEncryptionTest : public QObject {
    Q_OBJECT
  private slots:
    // --- key derivation, against the values another decoder derived from the same files ---

    void agileKeys_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("pageKey");
        QTest::addColumn<QByteArray>("pageOneIv");
        QTest::newRow("AES-256 SHA-512") << "encrypted/db2013-enc.accdb"
                                         << "1234"
                                         << QByteArray("fa94524aa5a90bbdf0cbb25e5d10bc35"
                                                       "90b47618c18371016a9612ca922ce436")
                                         << QByteArray("a8d15d7d4fcc1780b70372ec84688e52");
        QTest::newRow("AES-128 SHA-1")
            << "encrypted/db2007-enc.accdb"
            << "Test123" << QByteArray("643d08def85d4145b4f602d7132d185a")
            << QByteArray("2f60d9e7edd2615799711745ce07d0b3");
        QTest::newRow("4.4") << "encrypted/office-agile-4.4.accdb"
                             << "password"
                             << QByteArray("b3df86d9c0c0b00f08310f98451844ac"
                                           "6def2e2c439845d4c82a25a2ccb6ee67")
                             << QByteArray("fffd889adf9739d8c0dcb0299f557240");
    }
    void agileKeys() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QByteArray, pageKey);
        QFETCH(QByteArray, pageOneIv);
        const FileStart start = fileStart(file);
        QCOMPARE(start.info.scheme, OfficeScheme::Agile);
        // Deriving the key is what checks the password. A password with a trailing space, or an
        // empty one, must give no key at all rather than a wrong key.
        const auto key = agilePageKey(start.info.agile, officePasswordBytes(password));
        QVERIFY(key);
        QCOMPARE(hex(*key), pageKey);
        // The IV depends on the page through its block key, here the one for page 1.
        AgilePageIvs ivs(start.info.agile.keyData);
        QCOMPARE(hex(ivs.iv(blockKey(start.encodingKey, 1))), pageOneIv);
        QVERIFY(!agilePageKey(start.info.agile, officePasswordBytes(password + QLatin1Char(' '))));
        QVERIFY(!agilePageKey(start.info.agile, {}));
    }

    void agileSpinLoopAndStoredPage() {
        const FileStart start = fileStart(QStringLiteral("encrypted/db2013-enc.accdb"));
        // The spun hash is checked only by its first eight bytes. Page 1 (offset 4096) is compared
        // in its stored, encrypted form.
        QCOMPARE(start.info.agile.spinCount, 100000u);
        QVERIFY(hex(agileSpunHash(start.info.agile, officePasswordBytes(QStringLiteral("1234"))))
                    .startsWith("73459a2327e13dcb"));
        QCOMPARE(start.bytes.mid(4096, 8).toHex(), QByteArray("c31154b0dc50ab52"));
    }

    void blockKeyIsTheEncodingKeyXorThePage() {
        // Worked example: 0xa1b31fa9 XOR 1 = 0xa1b31fa8, which in little-endian bytes is a8 1f b3
        // a1.
        QCOMPARE(
            QByteArray(reinterpret_cast<const char*>(blockKey(0xa1b31fa9u, 1).data()), 4).toHex(),
            QByteArray("a81fb3a1"));
        // 0xa1b31fa9 XOR 0x100 = 0xa1b31ea9, whose second byte is 0x1e, so the page number reaches
        // past the lowest byte of the key.
        QCOMPARE(blockKey(0xa1b31fa9u, 0x100)[1], std::uint8_t(0x1e));
    }

    void binarySchemeKeys_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("scheme");
        QTest::addColumn<std::uint32_t>("keyBits");
        QTest::addColumn<QByteArray>("verifierKey");
        QTest::addColumn<QByteArray>("pageOneKey");
        // The derived 40-bit key is 5 bytes, followed by 11 zero bytes (22 hex zeros), for 16
        // bytes in all.
        QTest::newRow("RC4 40-bit, padded to 128")
            << "encrypted/db2007-oldenc.accdb"
            << "Test123" << int(OfficeScheme::Rc4CryptoApi) << 40u
            << QByteArray("37a6391791" + QByteArray(22, '0'))
            << QByteArray("02dbed81c1" + QByteArray(22, '0'));
        QTest::newRow("RC4 128-bit")
            << "encrypted/office-agile-4.2.accdb"
            << "password" << int(OfficeScheme::Rc4CryptoApi) << 128u << QByteArray()
            << QByteArray("c14c379d21101ff06be586b298351edb");
        QTest::newRow("non-standard AES-256")
            << "encrypted/db-nonstandard.accdb"
            << "password" << int(OfficeScheme::NonStandardAes) << 256u << QByteArray()
            << QByteArray("680d70809c34ae582eaa5b3b7f99a92ff3fa5f3f3457b02e429ad5e2f683b5ce");
    }
    void binarySchemeKeys() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(int, scheme);
        QFETCH(std::uint32_t, keyBits);
        QFETCH(QByteArray, verifierKey);
        QFETCH(QByteArray, pageOneKey);
        const FileStart start = fileStart(file);
        QCOMPARE(int(start.info.scheme), scheme);
        QCOMPARE(start.info.standard.keyBits, keyBits);
        StandardKeys keys(start.info.standard, start.info.scheme, officePasswordBytes(password));
        // Rows with an empty verifierKey skip this check. The verifier key is taken for block 0
        // under a zero encoding key, unlike the page key below.
        if (!verifierKey.isEmpty())
            QCOMPARE(hex(keys.key(blockKey(0, 0))), verifierKey);
        QCOMPARE(hex(keys.key(blockKey(start.encodingKey, 1))), pageOneKey);
        QVERIFY(keys.verifies(start.info.standard));
        // An empty password, the password in upper case, and the password missing its last
        // character must each fail verification.
        for (const QString& wrong : {QString(), password.toUpper(), password.chopped(1)}) {
            StandardKeys other(start.info.standard, start.info.scheme, officePasswordBytes(wrong));
            QVERIFY(!other.verifies(start.info.standard));
        }
    }

    void passwordIsUtf16WithSurrogatePairs() {
        // U+0041 gives 41 00, U+00E9 gives e9 00, and U+1F511 is the surrogate pair D83D DD11,
        // which gives 3d d8 11 dd.
        QCOMPARE(hex(officePasswordBytes(QStringLiteral("A\u00e9\U0001F511"))),
                 QByteArray("4100e9003dd811dd"));
        QVERIFY(officePasswordBytes({}).empty());
    }

    // --- pages ---

    // A writer encodes each page it writes; what it writes must be what the file holds.
    void encodingADecodedPageGivesTheStoredBytes_data() {
        // The two .mdb rows use an empty password.
        addOfficeFiles();
        QTest::newRow("Jet4 RC4") << "encrypted/db-enc.mdb"
                                  << "";
        QTest::newRow("Jet3 RC4") << "encrypted/db97-enc.mdb"
                                  << "";
    }
    void encodingADecodedPageGivesTheStoredBytes() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        auto db = openFile(file, password);
        PageFile& pages = db->pages();
        const QByteArray stored = readAll(accessFile(file));
        QVERIFY(pages.pageCount() > 2);
        // Only ACE files are checked against the known plain start of page 1.
        if (db->header().isAce())
            QVERIFY(pages.page(1).size() == 4096 &&
                    std::memcmp(pages.page(1).data(), pageOnePlainStart.constData(),
                                std::size_t(pageOnePlainStart.size())) == 0);
        for (std::uint32_t n = 0; n < pages.pageCount(); ++n) {
            const ByteView plain = pages.page(n);
            std::vector<std::uint8_t> page(plain.data(), plain.data() + plain.size());
            // The page's offset in the file is its number times the page size.
            const char* storedPage = stored.constData() + n * pages.pageSize();
            // Page 0 is read as stored, so it equals the stored bytes; every other page is decoded
            // and must differ from them.
            QCOMPARE(std::memcmp(page.data(), storedPage, page.size()) == 0, n == 0);
            // Encoding the decoded page again must give back the bytes stored in the file.
            pages.encodeForWriting(n, page);
            QVERIFY2(std::memcmp(page.data(), storedPage, page.size()) == 0,
                     qPrintable(QStringLiteral("page %1").arg(n)));
        }
    }

    // --- opening and reading ---

    void encryptedFilesReadAsTheirContent_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("rows");
        const QStringList foo{QStringLiteral("1|foo")};
        const QStringList numbers{QStringLiteral("1|One"), QStringLiteral("2|Two"),
                                  QStringLiteral("3|Three")};
        const QStringList customers{"1|Test", "2|Test2", "3|a", "4|", "5|c", "6|d", "7|f"};
        const QString table1 = QStringLiteral("Table1");
        QTest::newRow("agile SHA-1") << "encrypted/db2007-enc.accdb"
                                     << "Test123" << table1 << foo;
        QTest::newRow("RC4 40-bit") << "encrypted/db2007-oldenc.accdb"
                                    << "Test123" << table1 << foo;
        QTest::newRow("agile SHA-512") << "encrypted/db2013-enc.accdb"
                                       << "1234"
                                       << "Customers" << customers;
        QTest::newRow("non-standard AES") << "encrypted/db-nonstandard.accdb"
                                          << "password"
                                          << "Table_One" << QStringList{"1|test"};
        QTest::newRow("RC4 128-bit") << "encrypted/office-agile-4.2.accdb"
                                     << "password" << table1 << numbers;
        QTest::newRow("agile 4.4") << "encrypted/office-agile-4.4.accdb"
                                   << "password" << table1 << numbers;
        QTest::newRow("with password") << "password/V2010_with-password.accdb"
                                       << "password" << table1 << numbers;
    }
    void encryptedFilesReadAsTheirContent() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, table);
        QFETCH(QStringList, rows);
        auto db = openFile(file, password);
        QCOMPARE(rowsOf(db, table), rows);
        // An empty refusal means the opened database may also be written.
        QVERIFY(db->writeRefusal().isEmpty());
    }

    void wrongPasswordsAreRefusedAndChangeNothing_data() { addOfficeFiles(); }
    void wrongPasswordsAreRefusedAndChangeNothing() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        const QByteArray before = fileChecksum(accessFile(file));
        // The wrong passwords include the empty one, and ones longer than 255 characters (300
        // extra characters, and 256 'p').
        const QStringList wrongs{QString(),
                                 password + QLatin1Char('1'),
                                 QLatin1Char(' ') + password,
                                 QStringLiteral("Wr0ng-%1").arg(password),
                                 password.chopped(1),
                                 password + QString(300, QLatin1Char('x')),
                                 QString(256, QLatin1Char('p'))};
        for (const QString& wrong : wrongs) {
            QString description;
            // Every wrong password must give WrongPassword, not some other error.
            QCOMPARE(errorNumberOf([&] { openFile(file, wrong); }, &description),
                     ErrorNumber::WrongPassword);
            QVERIFY2(description.startsWith(QLatin1String("Not a valid password.")),
                     qPrintable(description));
            QVERIFY(description.contains(file));
            // (file names and the message's own words hold some of these short passwords)
            if (wrong.size() > 10)
                QVERIFY(!description.contains(wrong));
        }
        // Opening with a wrong password must leave the sample file byte for byte unchanged.
        QCOMPARE(fileChecksum(accessFile(file)), before);
    }

    // No file from Access uses standard AES; ours, with a password beyond ASCII, must read
    // back exactly as the plain file it was made from.
    void standardAesMadeByUsReadsBack() {
        const QString plainPath = accessFile(QStringLiteral("testV2010.accdb"));
        const QByteArray plain = readAll(plainPath);
        // The password mixes accented Latin letters, CJK characters and a character outside the
        // BMP, so it checks the UTF-16 password bytes, including surrogates, all the way through
        // key derivation.
        const QString password = QStringLiteral("P\u00e4ssw\u00f6rd \u5bc6\u7801 \U0001F511");
        const QByteArray encrypted = encryptWithStandardAes(plain, password, 0xa1b3c4d5u);
        QCOMPARE(EncryptionInfo::read(viewOf(encrypted.left(4096))).scheme,
                 OfficeScheme::StandardAes);
        // Bytes 8192 onward (page 2) must really have changed, so that reading them back proves
        // something.
        QVERIFY(encrypted.mid(8192, 64) != plain.mid(8192, 64));

        const auto expected = everyTable(openBytes(plain, {}));
        // At least two tables, so the comparison covers more than one table.
        QVERIFY(expected.size() >= 2);
        QCOMPARE(everyTable(openBytes(encrypted, password)), expected);

        // Decomposed accents give different UTF-16 code units, so the same text in NFD must be
        // refused. chopped(2) removes the surrogate pair of U+1F511, which is two UTF-16 units.
        const QString decomposed = password.normalized(QString::NormalizationForm_D);
        QVERIFY(decomposed != password);
        for (const QString& wrong : {decomposed, password.chopped(2), QString()})
            QCOMPARE(errorNumberOf([&] { openBytes(encrypted, wrong); }),
                     ErrorNumber::WrongPassword);
    }

    // The samples hold a handful of rows; the same schemes over a file of many pages, long
    // values and several tables must read exactly as the plain file does.
    void largeFilesReadAlikeUnderEveryScheme_data() {
        QTest::addColumn<QString>("donor");
        QTest::addColumn<QString>("password");
        QTest::newRow("agile SHA-512") << "encrypted/db2013-enc.accdb"
                                       << "1234";
        QTest::newRow("agile SHA-1") << "encrypted/db2007-enc.accdb"
                                     << "Test123";
        QTest::newRow("RC4 40-bit") << "encrypted/db2007-oldenc.accdb"
                                    << "Test123";
        QTest::newRow("RC4 128-bit") << "encrypted/office-agile-4.2.accdb"
                                     << "password";
        QTest::newRow("non-standard AES") << "encrypted/db-nonstandard.accdb"
                                          << "password";
    }
    void largeFilesReadAlikeUnderEveryScheme() {
        QFETCH(QString, donor);
        QFETCH(QString, password);
        for (const QString& name :
             {QStringLiteral("calcFieldTestV2010.accdb"), QStringLiteral("v2016/longtext.accdb")}) {
            const QByteArray plain = readAll(accessFile(name));
            // The donor supplies the encrypted sample whose scheme the test is named after. The
            // result is expected to be exactly as large as the plain file and to open with the
            // donor's password.
            const QByteArray encrypted = encryptedLike(plain, readAll(accessFile(donor)), password);
            QCOMPARE(encrypted.size(), plain.size());
            const auto expected = everyTable(openBytes(plain, {}));
            QVERIFY(!expected.isEmpty());
            QCOMPARE(everyTable(openBytes(encrypted, password)), expected);
            // Any other password, here "x", must still be refused for the larger file.
            QCOMPARE(errorNumberOf([&] { openBytes(encrypted, QStringLiteral("x")); }),
                     ErrorNumber::WrongPassword);
        }
    }

    // --- what we refuse ---

    void unsupportedKindsAreRefusedByName_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<long>("error");
        QTest::addColumn<QString>("says");
        // Unsupported kinds must give NotSupported; descriptors that cannot be parsed, or hold
        // impossible values, must give Corrupt.
        const long unsupported = ErrorNumber::NotSupported;
        const long corrupt = ErrorNumber::Corrupt;
        const QString agile = QStringLiteral("encrypted/db2013-enc.accdb");
        const QString rc4 = QStringLiteral("encrypted/office-agile-4.2.accdb");
        // Raises the version from 4.2 to 4.3 in the first bytes of the descriptor.
        QTest::newRow("extensible")
            << rc4 << QByteArray("\x04\x00\x02\x00", 4) << QByteArray("\x04\x00\x03\x00", 4)
            << unsupported << "extensible";
        QTest::newRow("RC4 1.1") << rc4 << QByteArray("\x04\x00\x02\x00", 4)
                                 << QByteArray("\x01\x00\x01\x00", 4) << unsupported << "1.1";
        // Changes the flags byte that follows the version from 0x0c to 0x08, clearing its 0x04
        // bit.
        QTest::newRow("no CryptoAPI flag")
            << rc4 << QByteArray("\x04\x00\x02\x00\x0c", 5) << QByteArray("\x04\x00\x02\x00\x08", 5)
            << unsupported << "unknown kind";
        QTest::newRow("certificate")
            << agile
            << QByteArray("keyEncryptor "
                          "uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password")
            << QByteArray("keyEncryptor "
                          "uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate")
            << unsupported << "certificate";
        QTest::newRow("RC2") << agile << QByteArray("cipherAlgorithm=\"AES\"")
                             << QByteArray("cipherAlgorithm=\"RC2\"") << unsupported << "RC2";
        QTest::newRow("CFB") << agile << QByteArray("ChainingModeCBC")
                             << QByteArray("ChainingModeCFB") << unsupported << "CFB";
        // A spin count of four billion must be refused as damage instead of being run.
        QTest::newRow("endless spin")
            << agile << QByteArray("spinCount=\"100000\"") << QByteArray("spinCount=\"4000000000\"")
            << corrupt << "spinCount";
        QTest::newRow("broken XML") << agile << QByteArray("</keyEncryptors>")
                                    << QByteArray("</keyEncryptor>") << corrupt << "XML";
        QTest::newRow("bad base64") << agile << QByteArray("saltValue=\"3MF5")
                                    << QByteArray("saltValue=\"*MF5") << corrupt << "saltValue";
    }
    void unsupportedKindsAreRefusedByName() {
        QFETCH(QString, file);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(long, error);
        QFETCH(QString, says);
        // The test opens with "password", which is not the agile file's password. It therefore
        // needs these refusals to happen before the password is checked, or it would see
        // WrongPassword instead.
        QByteArray bytes = readAll(accessFile(file));
        QByteArray info = infoOf(bytes);
        QVERIFY(info.contains(from));
        // Replaces only the first match. putInfo then writes the new length, since a change such
        // as "100000" to "4000000000" makes the descriptor longer.
        putInfo(bytes, info.replace(info.indexOf(from), from.size(), to));
        QString description;
        QCOMPARE(errorNumberOf([&] { openBytes(bytes, QStringLiteral("password")); }, &description),
                 error);
        QVERIFY2(description.contains(says), qPrintable(description));
    }

    void descriptorOutsideThePageIsDamage() {
        QByteArray bytes = readAll(accessFile(QStringLiteral("encrypted/db2013-enc.accdb")));
        // A length of 4096 - 0x29B + 1 = 3430 runs the descriptor one byte past the end of page 0.
        putU16(bytes, infoLengthAt, 4096 - infoAt + 1);
        QCOMPARE(errorNumberOf([&] { openBytes(bytes, QStringLiteral("1234")); }),
                 ErrorNumber::Corrupt);
        // A descriptor length of zero must also be refused as damage.
        putU16(bytes, infoLengthAt, 0);
        QCOMPARE(errorNumberOf([&] { openBytes(bytes, QStringLiteral("1234")); }),
                 ErrorNumber::Corrupt);
    }

    // An integrity block would have to be recomputed after a change: such a file reads, but
    // says that it may not be written.
    void integrityBlockRefusesWritingOnly() {
        QByteArray bytes = readAll(accessFile(QStringLiteral("encrypted/db2013-enc.accdb")));
        QByteArray info = infoOf(bytes);
        const QByteArray keyDataEnd = QByteArrayLiteral("\"/><keyEncryptors>");
        QVERIFY(info.contains(keyDataEnd));
        // Inserts a dataIntegrity element just before keyEncryptors. Its "AAAA" values are never
        // checked when reading, since the file must still read.
        info.replace(keyDataEnd, "\"/><dataIntegrity encryptedHmacKey=\"AAAA\" "
                                 "encryptedHmacValue=\"AAAA\"/><keyEncryptors>");
        putInfo(bytes, info);
        auto db = openBytes(bytes, QStringLiteral("1234"));
        // The Customers table of this sample holds 7 rows.
        QCOMPARE(rowsOf(db, QStringLiteral("Customers")).size(), 7);
        QVERIFY(db->writeRefusal().contains(QLatin1String("integrity")));
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessEncryptionTest)
#include "test_access_encryption.moc"
