// Reads a full-payload text (make_full_payload.py) with our reader and with RapidJSON and
// simdjson, in turns, and prints throughput and the heap that each parsed value holds.
//
//   json_reader_bench FILE [rounds]
//
// Rows: read_json_value (a JsonValue tree), the snapshot load's road (the outer object
// member by member: name, then read_value_span of the payload, nothing built), RapidJSON's
// DOM with kParseFullPrecisionFlag, simdjson's DOM (its parser reused across rounds, as
// it is meant to be; the padded copy of the text is made once, outside the timing). The
// readers take turns within each round, so a change in the machine's load touches all of
// them alike; the figures are the best and the median of the rounds. Releasing a value is
// not timed.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <simdjson.h>

#include "json/json_cursor.hpp"
#include "json/json_reader.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct Figures {
  std::vector<double> seconds;
  std::size_t heap = 0;  // held by the parsed value (or the parser) after the parse
  std::size_t members = 0;

  double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
  double median() const {
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

void print_row(const char* name, const Figures& f, std::size_t text_size, const Figures& simdjson) {
  const double mb = static_cast<double>(text_size) / 1e6;
  std::printf("| %s | %.1f | %.1f | %.0f | %.2f | %.0f | %.2f |\n", name, f.best() * 1e3, f.median() * 1e3,
              mb / f.best(), simdjson.best() / f.best(), static_cast<double>(f.heap) / 1e6,
              static_cast<double>(f.heap) / static_cast<double>(text_size));
}

// One timed parse; the heap its result holds is counted before the result goes.
template <class Run>
void timed_round(Figures& figures, Run&& run) {
  const std::size_t before = heap_in_use();
  const auto start = Clock::now();
  [[maybe_unused]] auto kept = run(figures);
  figures.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  const std::size_t after = heap_in_use();
  figures.heap = std::max(figures.heap, after - std::min(before, after));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [rounds]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string text;
  {
    std::ifstream in(argv[1], std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const simdjson::padded_string padded(text);

  Figures ours, road, rapid, simd;
  std::size_t writer_form = 0;
  simdjson::dom::parser parser;
  for (int round = 0; round < rounds; ++round) {
    timed_round(ours, [&](Figures& f) {
      auto value = tovra::json::read_json_value(text);
      if (!value || !value->is_object()) std::abort();
      f.members = value->as_object().size();
      return value;
    });
    timed_round(road, [&](Figures& f) {
      tovra::json::JsonCursor cursor(text);
      if (!cursor.enter_object()) std::abort();
      std::size_t members = 0, canonical = 0;
      for (;;) {
        auto name = cursor.next_member();
        if (!name) std::abort();
        if (!*name) break;
        const auto span = cursor.read_value_span();
        if (!span) std::abort();
        ++members;
        canonical += span->writer_form;
      }
      if (!cursor.finish()) std::abort();
      f.members = members;
      writer_form = canonical;
      return members;
    });
    timed_round(rapid, [&](Figures& f) {
      auto document = std::make_unique<rapidjson::Document>();
      document->Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
      if (document->HasParseError() || !document->IsObject()) std::abort();
      f.members = document->MemberCount();
      return document;
    });
    timed_round(simd, [&](Figures& f) {
      simdjson::dom::object object;
      if (parser.parse(padded).get(object) != simdjson::SUCCESS) std::abort();
      f.members = object.size();
      return 0;
    });
  }
  {
    // The parser holds its buffers across rounds: count them from a fresh one.
    const std::size_t before = heap_in_use();
    simdjson::dom::parser fresh;
    simdjson::dom::object object;
    if (fresh.parse(padded).get(object) != simdjson::SUCCESS) std::abort();
    simd.heap = heap_in_use() - before;
  }
  for (const Figures* f : {&ours, &rapid, &simd}) {
    if (f->members != road.members) std::abort();
  }

  std::printf("%s: %zu bytes, %zu members, %zu of them in the writer's form\n\n", argv[1], text.size(),
              road.members, writer_form);
  std::printf("| reader | best ms | median ms | MB/s (best) | x simdjson | heap MB | heap / text |\n");
  std::printf("| --- | --- | --- | --- | --- | --- | --- |\n");
  print_row("tovra read_json_value", ours, text.size(), simd);
  print_row("tovra load road (spans)", road, text.size(), simd);
  print_row("RapidJSON DOM, full precision", rapid, text.size(), simd);
  print_row("simdjson DOM", simd, text.size(), simd);
  return 0;
}
