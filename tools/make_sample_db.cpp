// Writes the sample database that the wizard's first page offers: contacts whose fields are
// worth splitting (names of one to four words, addresses with commas, notes of several lines,
// quotes, a few Null and empty values), enough rows to watch the progress bar move. It is an
// Access 2000 file: an empty one (assets/sample) with the tables written by our own engine.
// Usage: make_sample_db TEMPLATE OUTPUT   (the same records every time: the generator has a
// fixed seed)

#include "engine/EngineError.h"
#include "engines/access/schema/NewTable.h"
#include "engines/access/table/AccessWriter.h"
#include "engines/access/table/RecordAppender.h"

#include <QFile>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int contactCount = 3000;
constexpr std::mt19937::result_type seed = 20131107;

// The standard fixes mt19937's numbers but not its distributions', so draws are made here.
class Draw {
  public:
    explicit Draw(std::mt19937::result_type s) : engine_(s) {}
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
    bool percent(std::size_t p) { return below(100) < p; }
    template <typename List> const std::string& from(const List& list) {
        return list[below(list.size())];
    }

  private:
    std::mt19937 engine_;
};

using Words = std::vector<std::string>;

const Words firstNames = {"Ada",     "Bram",  "Chloe",  "Dmitri", "Eilidh",  "Farid",  "Grace",
                          "Hiroshi", "Ines",  "Jonah",  "Kalani", "Lena",    "Mateo",  "Nkechi",
                          "Oskar",   "Priya", "Quinn",  "Rosa",   "Siobhan", "Tomasz", "Uma",
                          "Viktor",  "Wen",   "Ximena", "Yusuf",  "Zofia"};
const Words middleNames = {"Anne", "James", "Marie", "Lee", "Rose", "Kai", "Jo"};
const Words lastNames = {"Abara",      "Bellweather", "Castellanos", "Dunmore",  "Eriksen",
                         "Fairclough", "Gallagher",   "Haddad",      "Ishikawa", "Jankowski",
                         "Kowalczyk",  "Lindqvist",   "MacAulay",    "Nakamura", "Okonkwo",
                         "Pemberton",  "Quarshie",    "Rasmussen",   "Szabo",    "Thornbury"};
const Words apostropheNames = {"O'Brien", "D'Arcy", "O'Neill", "Dell'Acqua"};
const Words particles = {"van", "de", "von", "bin", "da"};
const Words nicknames = {"\"Bo\"", "\"Tiny\"", "\"Doc\"", "'Red'"};
const Words streets = {"Harbour", "Mill",       "Orchard", "Quarry", "Station",
                       "Chapel",  "Kingfisher", "Rowan",   "Tanner", "Weaver"};
const Words streetKinds = {"Road", "Lane", "Street", "Close", "Row", "Way"};
const Words towns = {"Kingsbridge", "Aldermoor",     "Westholme",  "Brackenfield",
                     "St Ives",     "Little Hadham", "Port Ellen", "Thornaby-on-Tees"};
const Words regions = {"Devon", "Cumbria", "Argyll", "Norfolk", "Co. Cork", "Gwynedd"};
const Words noteLines = {"Called on Monday.",
                         "Wants a quote for the spring order.",
                         "Prefers e-mail to phone.",
                         "Invoice sent, not yet paid.",
                         "Said \"call me after 4\".",
                         "Moved office; new address below.",
                         "Met at the trade fair in Leeds.",
                         "Don't ring before 10 o'clock."};
const Words tagWords = {"customer", "supplier", "press", "vip", "newsletter", "lapsed", "trade"};
const Words companies = {"Rowan & Daughters", "Kestrel Freight Ltd.", "The \"Blue\" Mill",
                         "O'Hara Bros.",      "Quillfield, Inc.",     "Tanner's Yard"};
const Words products = {"flour", "oats", "rye", "barley", "malt", "spelt", "bran"};

// Every draw is its own statement: the order in which the operands of one expression are
// evaluated is unspecified, and the file must come out the same from every compiler.
std::string joined(const Words& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text.append(separator);
        text.append(part);
    }
    return text;
}

std::string fullName(Draw& draw) {
    const std::size_t words = std::array<std::size_t, 20>{
        1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4}[draw.below(20)];
    const std::string first = draw.from(firstNames);
    const std::string last = draw.percent(15) ? draw.from(apostropheNames) : draw.from(lastNames);
    switch (words) {
    case 1:
        return first;
    case 2:
        return joined({first, last}, " ");
    case 3: {
        const std::string middle = draw.percent(25) ? draw.from(nicknames) : draw.from(middleNames);
        return joined({first, middle, last}, " ");
    }
    default: {
        const std::string middle = draw.from(middleNames);
        const std::string particle = draw.from(particles);
        return joined({first, middle, particle, last}, " ");
    }
    }
}

std::string address(Draw& draw) {
    Words parts;
    if (draw.percent(20))
        parts.push_back("Flat " + std::to_string(1 + draw.below(30)));
    const std::string number = std::to_string(1 + draw.below(220));
    const std::string street = draw.from(streets);
    const std::string kind = draw.from(streetKinds);
    parts.push_back(joined({number, street, kind}, " "));
    parts.push_back(draw.from(towns));
    if (draw.percent(70))
        parts.push_back(draw.from(regions));
    return joined(parts, ", ");
}

std::string notes(Draw& draw) {
    const std::size_t lines = 1 + draw.below(4);
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i > 0)
            text.append(draw.percent(85) ? "\r\n" : "\n");
        text.append(draw.from(noteLines));
    }
    return text;
}

// One to `most` words of the list, joined by the separator.
std::string someOf(Draw& draw, const Words& words, std::size_t most, const std::string& separator) {
    const std::size_t count = 1 + draw.below(most);
    Words chosen;
    for (std::size_t i = 0; i < count; ++i)
        chosen.push_back(draw.from(words));
    return joined(chosen, separator);
}

// Now and then a value is missing (Null) or present but empty.
std::optional<std::string> sometimesMissing(Draw& draw, std::string value) {
    const std::size_t roll = draw.below(100);
    if (roll < 2)
        return std::nullopt;
    if (roll < 4)
        return std::string();
    return value;
}

using Record = std::vector<std::optional<std::string>>;

tw::access::NewField textField(const char* name) {
    return {QString::fromUtf8(name), tw::access::NewFieldKind::Text, 255};
}

// A table with a Long primary key, its first field, and Text fields after it.
tw::access::NewTable tableOf(const char* name, const char* key,
                             const std::vector<const char*>& texts) {
    tw::access::NewTable table{QString::fromUtf8(name),
                               {{QString::fromUtf8(key), tw::access::NewFieldKind::Long}},
                               {QString::fromUtf8(key)},
                               {}};
    for (const char* text : texts)
        table.fields.push_back(textField(text));
    return table;
}

// One record: the key, then the texts (Null where missing).
std::vector<QVariant> valuesOf(int id, const Record& texts) {
    std::vector<QVariant> values{id};
    for (const std::optional<std::string>& text : texts)
        values.push_back(text ? QVariant(QString::fromStdString(*text)) : QVariant());
    return values;
}

void writeContacts(tw::access::AccessWriter& db, Draw& draw) {
    tw::access::NewTable table = tableOf(
        "Contacts", "ContactID", {"FullName", "Address", "Phone", "Email", "Tags", "Notes"});
    // Notes run to several lines, as a Memo field holds them in Access.
    table.fields.back().kind = tw::access::NewFieldKind::Memo;
    tw::access::RecordAppender contacts(db.createTable(table));
    for (int id = 1; id <= contactCount; ++id) {
        const std::string name = fullName(draw);
        const std::string area = std::to_string(1200 + draw.below(8000));
        const std::string local = std::to_string(100000 + draw.below(900000));
        const std::string phone = joined({"0" + area, local}, " ");
        std::string email = "contact" + std::to_string(id);
        email.append("@").append(draw.from(towns).substr(0, 4)).append(".example");
        // A braced list is evaluated in order, so the draws come in the same order everywhere.
        contacts.append(
            valuesOf(id, {sometimesMissing(draw, name), sometimesMissing(draw, address(draw)),
                          sometimesMissing(draw, phone), email,
                          sometimesMissing(draw, someOf(draw, tagWords, 3, ",")),
                          sometimesMissing(draw, notes(draw))}));
    }
}

void writeSuppliers(tw::access::AccessWriter& db, Draw& draw) {
    tw::access::RecordAppender suppliers(db.createTable(
        tableOf("Suppliers", "SupplierID", {"Company", "Contact Person", "Products"})));
    for (int id = 1; id <= 40; ++id) {
        const std::string list = someOf(draw, products, 4, ", ");
        suppliers.append(valuesOf(id, {draw.from(companies), fullName(draw), list}));
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sample_db TEMPLATE OUTPUT\n");
        return 2;
    }
    // Written beside the target and renamed, so an interrupted build leaves no half database.
    const QString target = QString::fromLocal8Bit(argv[2]);
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), partial) ||
        !QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther)) {
        std::fprintf(stderr, "make_sample_db: cannot copy %s\n", argv[1]);
        return 1;
    }
    try {
        // Both tables in one change, committed once.
        tw::access::AccessWriter db(partial, {}, {});
        Draw draw(seed);
        writeContacts(db, draw);
        writeSuppliers(db, draw);
        db.commit();
    } catch (const tw::engine::EngineError& error) {
        std::fprintf(stderr, "make_sample_db: %s\n", qPrintable(error.description()));
        QFile::remove(partial);
        return 1;
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        std::fprintf(stderr, "make_sample_db: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
