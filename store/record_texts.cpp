/*
 * Keeps each record's text in append-only blocks: place copies a text into the last block or into
 * a new one sized by the bytes held and returns its span, while forget counts abandoned bytes and
 * repacks all texts into fresh blocks once they pile up.
 */
#include "store/record_texts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace oskavin {

namespace {

// New blocks grow with what is held, from a small one for a short list to
// this for a long one, so that none is mostly empty.
constexpr std::size_t FIRST_BLOCK = 4096;
constexpr std::size_t LARGEST_BLOCK = std::size_t(4) << 20;

} // namespace

std::string_view RecordTexts::text(std::size_t index) const
{
    const Span &span = spans_.at(index);
    return {blocks_[span.block].bytes.get() + span.offset, span.size};
}

Document RecordTexts::record(std::size_t index) const
{
    return Document::parse(text(index));
}

Document RecordTexts::documents() const
{
    Document list = Document::array();
    list.get_ref<Document::array_t &>().reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        list.push_back(record(i));
    return list;
}

std::vector<std::string_view> RecordTexts::texts() const
{
    std::vector<std::string_view> all;
    all.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        all.push_back(text(i));
    return all;
}

RecordTexts::Span RecordTexts::place(std::string_view text)
{
    // A span stores sizes and block numbers in 32 bits, so nothing larger is accepted.
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a record too long to keep");
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < text.size()) {
        if (blocks_.size() == std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("too many records to keep");
        // New block sizes, for example: 100 bytes held gives 4096, 10000 gives 10000, and 10 MiB
        // gives 4 MiB; a longer text gets a block of its own length.
        const std::size_t wanted = std::clamp(held_, FIRST_BLOCK, LARGEST_BLOCK);
        Block block;
        block.capacity = std::max(wanted, text.size());
        block.bytes.reset(new char[block.capacity]);
        blocks_.push_back(std::move(block));
    }
    Block &block = blocks_.back();
    std::memcpy(block.bytes.get() + block.used, text.data(), text.size());
    const Span span{static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.used),
                    static_cast<std::uint32_t>(text.size())};
    block.used += text.size();
    held_ += text.size();
    return span;
}

void RecordTexts::forget(const Span &span)
{
    held_ -= span.size;
    left_behind_ += span.size;
    // Repacks only once abandoned bytes reach both the live bytes and 4 MiB: 3 MiB abandoned
    // against 1 MiB live waits, while 5 against 5 repacks.
    if (left_behind_ < std::max(held_, LARGEST_BLOCK))
        return;
    // Repacking frees the old blocks, so views from text() taken earlier no longer point at held
    // bytes.
    RecordTexts moved;
    moved.spans_.reserve(spans_.size());
    for (std::size_t i = 0; i < spans_.size(); ++i)
        moved.spans_.push_back(moved.place(text(i)));
    *this = std::move(moved);
}

void RecordTexts::push_back(std::string_view text)
{
    spans_.push_back(place(text));
}

void RecordTexts::insert(std::size_t index, std::string_view text)
{
    // An index past the end appends.
    const std::size_t at = std::min(index, spans_.size());
    const Span span = place(text);
    spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(at), span);
}

void RecordTexts::replace(std::size_t index, std::string_view text)
{
    const Span old = spans_.at(index);
    spans_[index] = place(text);
    // Forgotten only after the new span is stored, so a repack copies the new text, not the old.
    forget(old);
}

void RecordTexts::erase(std::size_t index)
{
    const Span old = spans_.at(index);
    // Removed from the spans first, so a repack skips it.
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(index));
    forget(old);
}

void RecordTexts::clear()
{
    *this = RecordTexts();
}

std::size_t RecordTexts::block_bytes() const
{
    std::size_t bytes = 0;
    for (const Block &block : blocks_)
        bytes += block.capacity;
    return bytes;
}

} // namespace oskavin
