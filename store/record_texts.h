#pragma once

#include "store/document.h"
#include "store/written_record.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace oskavin {

// The subscription records, each held once, as its written text
// (write_list_element's form): the text a save splices into the file. The
// texts lie one after another in a few large blocks, with an offset and a
// length per record, so a long list costs little more than its file. A
// record is parsed only when it is needed whole; its members are read from
// its text (RecordView).
//
// Reads change nothing: any number of threads may read at once, while no
// change is being made.
class RecordTexts {
public:
    RecordTexts() = default;
    RecordTexts(RecordTexts &&) noexcept = default;
    RecordTexts &operator=(RecordTexts &&) noexcept = default;

    std::size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    std::string_view text(std::size_t index) const;
    RecordView view(std::size_t index) const { return RecordView::written(text(index)); }
    RecordView operator[](std::size_t index) const { return view(index); }
    // The record whole; throws std::out_of_range when there is none.
    Document record(std::size_t index) const;
    // Every record, as a list.
    Document documents() const;
    // The texts in order, pointing into the blocks.
    std::vector<std::string_view> texts() const;

    // Each takes a record's written text.
    void push_back(std::string_view text);
    void insert(std::size_t index, std::string_view text);
    void replace(std::size_t index, std::string_view text);
    void erase(std::size_t index);
    void clear();

    // What the texts take: the bytes of the blocks, and those of the
    // records' places in them.
    std::size_t block_bytes() const;
    std::size_t index_bytes() const { return spans_.capacity() * sizeof(Span); }

private:
    struct Span {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t size;
    };
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    Span place(std::string_view text);
    // Texts replaced or removed leave their bytes behind; once those are as
    // many as the texts held, the texts move into new blocks.
    void forget(const Span &span);

    std::vector<Span> spans_;
    std::vector<Block> blocks_;
    std::size_t held_ = 0;
    std::size_t left_behind_ = 0;
};

// A list of records as the readers that go through them all take it: the
// store's texts, a document's list, or none (null, or a value that is no list).
class RecordList {
public:
    RecordList(std::nullptr_t) {}
    RecordList(const RecordTexts *texts) : texts_(texts) {}
    RecordList(const Document *list) : list_(list && list->is_array() ? list : nullptr) {}

    explicit operator bool() const { return texts_ || list_; }
    std::size_t size() const { return texts_ ? texts_->size() : list_ ? list_->size() : 0; }
    // The record at `index`, which must be one of the list's; a view of a
    // document's record stands for that record.
    RecordView view(std::size_t index) const
    {
        return texts_ ? texts_->view(index) : RecordView((*list_)[index]);
    }

private:
    const RecordTexts *texts_ = nullptr;
    const Document *list_ = nullptr;
};

} // namespace oskavin
