// What the publication does with a stored screen page's text before it sends it: its published form
// (read in its character set, the program's comment blocks taken out, the content policy in front) and
// the digest that the record of clean pages keeps, on pages of 1, 4 and 16 MB of each kind below. Each
// row reports bytes per second: a pass that costs its page's size shows the same rate at every size.
//
//   bench_page_text [Google Benchmark options, e.g. --benchmark_filter=Markers]
#include "model/ScreenPolicy.h"
#include "publish/ScreenChecks.h"
#include "publish/UploadObject.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

const QByteArray kStart = "<!-- QUILLET_START_COMMENT -->";
const QByteArray kEnd = "<!-- QUILLET_END_COMMENT -->";

QByteArray repeated(const QByteArray &head, const QByteArray &unit, const QByteArray &tail, qint64 size)
{
    QByteArray page = head;
    page.reserve(size + head.size() + tail.size() + unit.size());
    while (page.size() < size)
        page += unit;
    return page + tail;
}

const QByteArray kHead = "<!DOCTYPE html><html><head><title>Page</title></head><body>";
const QByteArray kTail = "</body></html>";

enum Kind { MarkerPairs, MarkersInAttribute, OtherComments, PlainMarkup, Published };

QByteArray pageOf(Kind kind, qint64 size)
{
    switch (kind) {
    case MarkerPairs:
        // Blocks the program wrote, each holding a little markup.
        return repeated(kHead, kStart + "<b>x</b>" + kEnd, kTail, size);
    case MarkersInAttribute:
        // The page's own text: one attribute value full of marker pairs, as a live page may hold.
        return repeated(kHead + "<div title=\"", kStart + "x" + kEnd, "\">t</div>" + kTail, size);
    case OtherComments:
        return repeated(kHead + kStart + "<b>x</b>" + kEnd, "<!-- a comment of the page -->", kTail, size);
    case PlainMarkup:
        return repeated(kHead, "<p class=\"c\">Text <a href=\"#x\">link</a></p>", kTail, size);
    case Published:
        // As a capture writes it: already in its published form.
        return ScreenPolicy::withPolicy(
            repeated(kHead, "<p class=\"c\">Text <a href=\"#x\">link</a></p>", kTail, size));
    }
    return QByteArray();
}

void publishedForm(benchmark::State &state, Kind kind)
{
    const QByteArray page = pageOf(kind, state.range(0) * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(UploadObject::publishedScreenPage(page));
    state.SetBytesProcessed(state.iterations() * page.size());
}

// The character set's scan of a page whose head opens with an element of that many attributes (or a
// div of them in the body), without a byte order mark, so that the scan reads it.
void manyAttributes(benchmark::State &state, bool meta)
{
    QByteArray attributes;
    for (int i = 0; i < state.range(0); ++i)
        attributes += " data-a" + QByteArray::number(i) + "=\"v\"";
    const QByteArray page = meta ? "<!DOCTYPE html><html><head><meta" + attributes +
                                       "><title>t</title></head><body>b</body></html>"
                                 : "<!DOCTYPE html><html><head><title>t</title></head><body><div" +
                                       attributes + ">b</div></body></html>";
    for (auto _ : state)
        benchmark::DoNotOptimize(UploadObject::publishedScreenPage(page));
    state.SetBytesProcessed(state.iterations() * page.size());
}

void digest(benchmark::State &state)
{
    const QByteArray page = pageOf(PlainMarkup, state.range(0) * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScreenChecks::sumOf(page));
    state.SetBytesProcessed(state.iterations() * page.size());
}

} // namespace

BENCHMARK_CAPTURE(publishedForm, MarkerPairs, MarkerPairs)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(publishedForm, MarkersInAttribute, MarkersInAttribute)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(publishedForm, OtherComments, OtherComments)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(publishedForm, PlainMarkup, PlainMarkup)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(publishedForm, AlreadyPublished, Published)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(manyAttributes, HeadMeta, true)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(manyAttributes, BodyDiv, false)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(digest)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
