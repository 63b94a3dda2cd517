#pragma once

#include <QByteArray>

#include <atomic>

// The blocks a capture marked for the program's own use, between "<!-- QUILLET_START_COMMENT -->" and
// "<!-- QUILLET_END_COMMENT -->", which a published page loses.
namespace CommentBlocks {

// The page without those blocks, in one pass over its markup. Only blocks the program wrote count: the
// markers as comments of the page's markup, and the frame script's block at the head of a frame's srcdoc,
// never marker text inside the page's attribute values, script, style, title or text area, or its own
// comments. A page without a block is returned as it is (shared, not copied). Empty when `stop` was set
// before the pass ended.
QByteArray strip(const QByteArray &html, const std::atomic_bool *stop = nullptr);

} // namespace CommentBlocks
