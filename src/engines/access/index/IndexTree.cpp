#include "engines/access/index/IndexTree.h"

#include "engines/access/file/ByteView.h"

#include <algorithm>

namespace tw::access {

namespace {

// Deeper than any tree a file could hold; more means the pages link in a loop.
constexpr int maxDepth = 32;

IndexEntry naming(const IndexEntry& last, std::uint32_t page) {
    return {last.key, last.row, page};
}

} // namespace

IndexTree::IndexTree(PageFile& file, const JetFormat& format, std::uint32_t owner,
                     std::uint32_t root, NewPage newPage, std::size_t keptPages)
    : file_(file), codec_(format), owner_(owner), root_(root), newPage_(std::move(newPage)),
      keptPages_(keptPages) {}

IndexPageContent& IndexTree::readPage(std::uint32_t page, int depth) {
    if (depth > maxDepth)
        throwCorrupt(QStringLiteral("the index tree below page %1 does not end").arg(root_));
    if (const auto kept = pages_.find(page); kept != pages_.end())
        return kept->second;
    return pages_.emplace(page, codec_.read(file_, page, owner_)).first->second;
}

void IndexTree::write(std::uint32_t page, IndexPageContent content) {
    if (!codec_.fits(content))
        throwCorrupt(QStringLiteral("index entries would overrun page %1").arg(page));
    pages_.insert_or_assign(page, std::move(content));
    changed_.insert(page);
}

void IndexTree::flush() {
    for (const std::uint32_t page : changed_)
        codec_.write(file_, page, owner_, pages_.at(page));
    changed_.clear();
}

void IndexTree::letPagesGo() {
    flush();
    pages_.clear();
}

// The child whose subtree takes `entry`: the first one named by an entry not below it, else
// the rightmost. `at` says which entry names it (entries.size() for the tail).
std::uint32_t IndexTree::childFor(const IndexPageContent& node, const IndexEntry& entry,
                                  std::size_t& at) const {
    const auto found = std::lower_bound(node.entries.begin(), node.entries.end(), entry);
    at = std::size_t(found - node.entries.begin());
    if (found != node.entries.end())
        return found->child;
    if (node.tail != 0)
        return node.tail;
    if (node.entries.empty())
        throwCorrupt(QStringLiteral("an index node below page %1 has no children").arg(root_));
    at = node.entries.size() - 1;
    return node.entries.back().child;
}

bool IndexTree::containsKey(const std::vector<std::uint8_t>& key) {
    if (pages_.size() > keptPages_)
        letPagesGo();
    const IndexEntry lowest{key, 0, 0};
    const IndexPageContent* page = &readPage(root_, 0);
    for (int depth = 1; !page->leaf; ++depth) {
        std::size_t at = 0;
        page = &readPage(childFor(*page, lowest, at), depth);
    }
    const auto found = std::lower_bound(page->entries.begin(), page->entries.end(), lowest);
    return found != page->entries.end() && found->key == key;
}

void IndexTree::insert(const IndexEntry& entry) {
    if (pages_.size() > keptPages_)
        letPagesGo();
    try {
        insertBelow(root_, {entry.key, entry.row, 0}, 0);
    } catch (...) {
        // What changed reaches the file as it would have page by page; the failure stands.
        try {
            letPagesGo();
        } catch (...) {
            pages_.clear();
            changed_.clear();
        }
        throw;
    }
}

std::vector<IndexEntry> IndexTree::insertBelow(std::uint32_t page, const IndexEntry& entry,
                                               int depth) {
    // Changed in place: store() writes it, or the pages it splits into.
    IndexPageContent& content = readPage(page, depth);
    if (content.leaf) {
        const auto at = std::lower_bound(content.entries.begin(), content.entries.end(), entry);
        if (at != content.entries.end() && *at == entry)
            throwCorrupt(QStringLiteral("an index already holds an entry for row %1 of page %2")
                             .arg(entry.row & 0xFF)
                             .arg(entry.row >> 8));
        content.entries.insert(at, entry);
        return store(page, content);
    }
    std::size_t at = 0;
    const std::uint32_t child = childFor(content, entry, at);
    std::vector<IndexEntry> pieces = insertBelow(child, entry, depth + 1);
    if (at < content.entries.size()) {
        content.entries.erase(content.entries.begin() + std::ptrdiff_t(at));
        content.entries.insert(content.entries.begin() + std::ptrdiff_t(at), pieces.begin(),
                               pieces.end());
    } else {
        // The tail stays unnamed: only what split off to its left gets an entry.
        content.tail = pieces.back().child;
        pieces.pop_back();
        content.entries.insert(content.entries.end(), pieces.begin(), pieces.end());
    }
    return store(page, content);
}

IndexEntry IndexTree::lastLeafEntry(const IndexPageContent& content, int depth) {
    if (content.leaf) {
        if (content.entries.empty())
            throwCorrupt(QStringLiteral("an index leaf below page %1 is empty").arg(root_));
        return content.entries.back();
    }
    if (content.tail == 0)
        return content.entries.back();
    return lastLeafEntry(readPage(content.tail, depth + 1), depth + 1);
}

std::pair<IndexPageContent, IndexPageContent>
IndexTree::halves(const IndexPageContent& content) const {
    // Cut where the entries reach half the bytes, so both pages have room to grow.
    std::size_t total = 0;
    for (const IndexEntry& e : content.entries)
        total += e.key.size();
    const std::size_t n = content.entries.size();
    std::size_t cut = 0;
    for (std::size_t sum = 0; cut < n && sum < total / 2; ++cut)
        sum += content.entries[cut].key.size();
    // A node with a tail gives its left half's last child the tail's place, and keeps at
    // least one entry on each side.
    const bool tailed = !content.leaf && content.tail != 0;
    cut = std::clamp(cut, std::size_t(tailed ? 2 : 1), n - 1);
    IndexPageContent left{content.leaf, content.prev, 0, 0, {}};
    IndexPageContent right{content.leaf, 0, content.next, content.tail, {}};
    left.entries.assign(content.entries.begin(), content.entries.begin() + std::ptrdiff_t(cut));
    right.entries.assign(content.entries.begin() + std::ptrdiff_t(cut), content.entries.end());
    if (tailed) {
        left.tail = left.entries.back().child;
        left.entries.pop_back();
    }
    return {std::move(left), std::move(right)};
}

std::vector<IndexEntry> IndexTree::store(std::uint32_t page, IndexPageContent& content) {
    // A page that changes shares all its entries share, the most room for the next ones.
    content.prefixLimit = SIZE_MAX;
    if (codec_.fits(content)) {
        changed_.insert(page);
        return {naming(lastLeafEntry(content, 0), page)};
    }
    // The halves are written, and kept, in place of the page.
    if (content.entries.size() < 3)
        throwCorrupt(QStringLiteral("index entries too long for a page below page %1").arg(root_));
    auto [left, right] = halves(content);
    if (page == root_)
        return splitRoot(left, right);
    const std::uint32_t added = newPage_();
    left.next = added;
    right.prev = page;
    if (right.next != 0) {
        if (const auto kept = pages_.find(right.next); kept != pages_.end()) {
            kept->second.prev = added;
            changed_.insert(right.next);
        } else {
            codec_.setPrev(file_, right.next, added);
        }
    }
    std::vector<IndexEntry> named{naming(lastLeafEntry(left, 0), page),
                                  naming(lastLeafEntry(right, 0), added)};
    write(page, std::move(left));
    write(added, std::move(right));
    return named;
}

std::vector<IndexEntry> IndexTree::splitRoot(IndexPageContent& left, IndexPageContent& right) {
    const std::uint32_t leftPage = newPage_();
    const std::uint32_t rightPage = newPage_();
    left.next = rightPage;
    right.prev = leftPage;
    IndexPageContent root{false, 0, 0, rightPage, {naming(lastLeafEntry(left, 0), leftPage)}};
    std::vector<IndexEntry> named{naming(lastLeafEntry(right, 0), root_)};
    write(leftPage, std::move(left));
    write(rightPage, std::move(right));
    write(root_, std::move(root));
    return named;
}

} // namespace tw::access
