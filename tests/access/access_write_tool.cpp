// A helper for the kill test: splits a field of an Access table at spaces in its own process,
// saying on standard output when it has started changing the copy and when it is done.
//   access_write_tool FILE TABLE FIELD LABEL PIECES
#include "AccessWriteSupport.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 6)
        return 2;
    try {
        const QString path = QString::fromLocal8Bit(argv[1]);
        const QString table = QString::fromLocal8Bit(argv[2]);
        const int pieces = QByteArray(argv[5]).toInt();
        tw::access::AccessWriter writer(path, {}, table);
        std::puts("writing");
        std::fflush(stdout);
        const QStringList labels =
            access_write::labelNames(QString::fromLocal8Bit(argv[4]), pieces);
        for (const QString& name : labels)
            writer.table().addTextColumn(name);
        writer.splitInto(QString::fromLocal8Bit(argv[3]), labels,
                         [pieces](std::string_view text, std::vector<std::string_view>& out) {
                             access_write::cutAtSpaces(text, out);
                             if (int(out.size()) > pieces)
                                 out.resize(std::size_t(pieces));
                             return true;
                         },
                         {});
        writer.commit();
        std::puts("done");
    } catch (const tw::engine::EngineError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
