#pragma once
// Puts entries into one index tree of a table, splitting pages that fill up. The root keeps
// its page (the table definition names it): when it splits, its entries move to two new
// pages and it becomes the node above them, so the tree grows a level at the top.
// The pages it reads are kept decoded between calls (a bounded number of them), and the
// pages it changes are written by flush() (or when it lets pages go), so records added one
// after another neither decode nor write a page for each: while a tree lives, nothing else
// may read or change its pages before a flush().
#include "engines/access/index/IndexPage.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace tw::access {

class IndexTree {
  public:
    // `newPage` gives a page the index may use (already marked as taken and as the index's).
    using NewPage = std::function<std::uint32_t()>;

    // Enough for the leaves of an index of a million short keys, in any order.
    static constexpr std::size_t defaultKeptPages = 8192;

    // `keptPages`: how many decoded pages it keeps before it writes and lets them all go.
    IndexTree(PageFile& file, const JetFormat& format, std::uint32_t owner, std::uint32_t root,
              NewPage newPage = {}, std::size_t keptPages = defaultKeptPages);

    // Whether some leaf entry has exactly these key bytes, whatever record it names.
    bool containsKey(const std::vector<std::uint8_t>& key);
    // Adds a leaf entry in key order; an entry already there for the same record is Corrupt.
    void insert(const IndexEntry& entry);
    // Writes every page changed since the last flush.
    void flush();
    void insert(const IndexEntry& entry, NewPage newPage) {
        newPage_ = std::move(newPage);
        insert(entry);
    }

  private:
    // The pages that now hold what `page` held, each as the node entry that names it.
    std::vector<IndexEntry> insertBelow(std::uint32_t page, const IndexEntry& entry, int depth);
    std::vector<IndexEntry> store(std::uint32_t page, IndexPageContent& content);
    std::vector<IndexEntry> splitRoot(IndexPageContent& left, IndexPageContent& right);
    std::pair<IndexPageContent, IndexPageContent> halves(const IndexPageContent& content) const;
    IndexEntry lastLeafEntry(const IndexPageContent& content, int depth);
    IndexPageContent& readPage(std::uint32_t page, int depth);
    void write(std::uint32_t page, IndexPageContent content);
    std::uint32_t childFor(const IndexPageContent& node, const IndexEntry& entry,
                           std::size_t& at) const;

    PageFile& file_;
    IndexPageCodec codec_;
    std::uint32_t owner_;
    std::uint32_t root_;
    NewPage newPage_;
    void letPagesGo();

    std::size_t keptPages_;
    std::unordered_map<std::uint32_t, IndexPageContent> pages_;
    std::unordered_set<std::uint32_t> changed_;
};

} // namespace tw::access
