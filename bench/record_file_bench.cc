// Reading a bridge record file of about 200 MB of transaction rows with
// ReadRecord and NextField, next to memcpy of the same number of bytes in the
// same run: the machine's own limit for touching that much memory. ReadRecord
// alone shows how much of it is the field loop.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bridge/contract/record_writer.h"
#include "platform/sys/env.h"
#include "platform/sys/temp_file.h"
#include "product/acquire/record_file.h"

namespace {

using halyard::contract::RecordFileWriter;
using velmora::acquire::NextField;
using velmora::acquire::RecordFileReader;

// A floor, not an exact size: the fixture adds whole rows until this many bytes are reached, so
// the file ends up to one row larger.
constexpr std::size_t kTargetBytes = 200u * 1024 * 1024;

const char* const kNames[] = {"Abbott Supply Co.",    "Brennan & Daughters",   "Caf\u00E9 Lumi\u00E8re",
                              "Delacroix Consulting", "Evergreen Landscaping", "Fischer M\u00FCller GmbH",
                              "Greenway Utilities",   "Harbor View Rentals"};
const char* const kTypes[] = {"Invoice", "Payment", "Bill", "Check", "Paycheck", "Journal"};
const char* const kAccounts[] = {"Accounts Receivable", "Checking", "Payroll Liabilities", "Sales Income",
                                 "Office Supplies"};

// The record file, written once for every benchmark of the run and removed
// at exit.
class RecordFileFixture {
 public:
  RecordFileFixture() {
    auto name = velsys::MakeTempFileName("KXB", velsys::TempDirectory());
    if (!name) throw std::runtime_error("no temporary file");
    path_ = *name;
    std::error_code error;
    auto writer = RecordFileWriter::Create(velsys::Env::Default(), path_, error);
    if (!writer) throw std::runtime_error("cannot create " + path_);
    std::string company = "1400000";
    // The NUL is added as a one-character string because the literal "\0" would append as an empty
    // C string, and the fields would run together.
    for (int i = 2; i <= 23; ++i) company += std::string(1, '\0') + "Company field " + std::to_string(i);
    writer->WriteRecord(company);
    writer->WriteRecord(
        std::string("TRANSACTION_TYPE\0DATE\0NUM\0NAME\0MEMO\0ACCOUNT\0"
                    "SPLIT\0DEBIT\0CREDIT\0BALANCE\0CLEARED\0CLASS",
                    83));
    std::string row;
    // Only data rows count towards the total. The company and header records, written before the
    // loop, are left out of bytes_ and so out of the reported throughput.
    for (std::size_t i = 0; bytes_ < kTargetBytes; ++i) {
      row.clear();
      row.append(kTypes[i % std::size(kTypes)]).push_back('\0');
      // Days stop at 28, so the date exists in every month. Neither part is padded: row 30 gives
      // 2024-7-3.
      row.append("2024-")
          .append(std::to_string(1 + i % 12))
          .append("-")
          .append(std::to_string(1 + i % 28))
          .push_back('\0');
      row.append("=\"").append(std::to_string(10000 + i)).append("\"").push_back('\0');
      row.append(kNames[i % std::size(kNames)]).push_back('\0');
      row.append("Services rendered, reference ").append(std::to_string(i * 7)).push_back('\0');
      row.append(kAccounts[i % std::size(kAccounts)]).push_back('\0');
      // The offset of 2 into a table of five keeps this account different from the one before it
      // in the same row.
      row.append(kAccounts[(i + 2) % std::size(kAccounts)]).push_back('\0');
      // The remainder plus 10 runs from 10 to 99, so there are two decimals without padding: row
      // 5000 gives 0.60.
      row.append(std::to_string(i % 5000)).append(".").append(std::to_string(10 + i % 90)).push_back('\0');
      // A NUL on its own makes an empty field, which the field loop must step over like any other.
      row.push_back('\0');
      row.append(std::to_string(1000000 + i)).append(".00").push_back('\0');
      row.append(i % 3 ? "Cleared" : "").push_back('\0');
      // NUL separates fields and does not end them, so the last one goes without.
      row.append("Main");
      writer->WriteRecord(row);
      // The 4 is the length stored ahead of each record's text.
      bytes_ += row.size() + 4;
    }
    if (writer->Close()) throw std::runtime_error("cannot write " + path_);
  }
  ~RecordFileFixture() { ::unlink(path_.c_str()); }

  const std::string& path() const { return path_; }
  std::size_t bytes() const { return bytes_; }

 private:
  std::string path_;
  std::size_t bytes_ = 0;
};

// Built on the first call and kept until exit. The library may run a benchmark function several
// times while it settles the iteration count, and the static keeps those runs from writing the
// file again. Callers fetch it before their timed loop, so that writing it is not measured.
const RecordFileFixture& Fixture() {
  static const RecordFileFixture fixture;
  return fixture;
}

void BM_ReadRecordNextField(benchmark::State& state) {
  const RecordFileFixture& fixture = Fixture();
  std::size_t fields = 0;
  for (auto _ : state) {
    int error = 0;
    auto reader = RecordFileReader::Open(velsys::Env::Default(), fixture.path(), error);
    std::string record;
    std::size_t field_bytes = 0;
    while (reader->ReadRecord(record) == 0) {
      // Positions count from 1, and 0 means that no field follows. After "Invoice" at position 1
      // the next field starts at 9, past the seven letters and the NUL.
      std::size_t position = 1;
      do {
        const auto field = NextField(record, position);
        field_bytes += field.text.size();
        ++fields;
        position = field.next;
      } while (position != 0);
    }
    benchmark::DoNotOptimize(field_bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.bytes()));
  // The count runs over all iterations, and kIsRate divides it by the measured time, giving fields
  // per second.
  state.counters["fields"] = benchmark::Counter(static_cast<double>(fields), benchmark::Counter::kIsRate);
}

// ReadRecord alone: the part of the above that is not the field loop.
void BM_ReadRecord(benchmark::State& state) {
  const RecordFileFixture& fixture = Fixture();
  for (auto _ : state) {
    int error = 0;
    auto reader = RecordFileReader::Open(velsys::Env::Default(), fixture.path(), error);
    std::string record;
    std::size_t record_bytes = 0;
    while (reader->ReadRecord(record) == 0) record_bytes += record.size();
    benchmark::DoNotOptimize(record_bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.bytes()));
}

void BM_Memcpy(benchmark::State& state) {
  const std::size_t bytes = Fixture().bytes();
  std::vector<char> source(bytes, 'x');
  // Both vectors are filled here, so their pages are already touched before the timed copies
  // start.
  std::vector<char> target(bytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::DoNotOptimize(target.data());
    // Makes the compiler treat the copied bytes as read, so it can't drop the copy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Wall-clock time includes waiting for the file, which CPU time would miss. The memcpy run waits
// for nothing and keeps the default.
BENCHMARK(BM_ReadRecordNextField)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadRecord)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
