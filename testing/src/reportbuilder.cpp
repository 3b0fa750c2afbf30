// Encoding a report description in either dialect, and writing it as a report compound file.
#include "testing/reportbuilder.h"

#include <algorithm>

namespace ktw::testing {

// Collects a report as a list of items that do not depend on a container, and turns them into
// records only when asked for a dialect. The setters append items in call order, while the header
// and the end record are kept apart as state. Records picks the type and encoding for each item,
// Bytes frames the result, and WriteCompoundFile stores those bytes as a stream. One builder can
// therefore be written in both dialects, any number of times.
ReportBuilder::ReportBuilder() {
  header_.major = 7;
  header_.minor = 1;
  header_.platform = "Win32";
}

ReportBuilder& ReportBuilder::Header(uint8_t major, uint8_t minor, std::string platform,
                                     uint16_t word, std::vector<uint8_t> bytes4to8) {
  header_.major = major;
  header_.minor = minor;
  header_.platform = std::move(platform);
  header_.word = word;
  // Clearing first keeps bytes of an earlier call from showing through a shorter list: {1, 2}
  // gives 1, 2, 0, 0, 0. Input past five bytes is ignored.
  std::fill(header_.bytes, header_.bytes + 5, 0);
  std::copy_n(bytes4to8.begin(), std::min<size_t>(bytes4to8.size(), 5), header_.bytes);
  return *this;
}

ReportBuilder& ReportBuilder::Description(std::string text) {
  // The description is NUL-terminated in both containers.
  std::vector<uint8_t> d(text.begin(), text.end());
  d.push_back(0);
  return Raw(REC_DESCRIPTION, d, d);
}

// The text is kept unencoded, since its form depends on the dialect as well as the type, and the
// dialect is not known until Records runs.
ReportBuilder& ReportBuilder::Text(uint16_t type, std::string text) {
  Item it;
  it.kind = Item::kText;
  it.type = type;
  it.text = std::move(text);
  items_.push_back(std::move(it));
  return *this;
}

ReportBuilder& ReportBuilder::Printer(uint8_t copies, uint16_t destination,
                                      std::string outputFile) {
  Item it;
  it.kind = Item::kPrinter;
  it.type = REC_PRINTER;
  it.printer = {copies, destination, std::move(outputFile)};
  items_.push_back(std::move(it));
  return *this;
}

ReportBuilder& ReportBuilder::PrinterPort(std::string printer, std::string second,
                                          std::string port) {
  Item it;
  it.kind = Item::kPrinterPort;
  it.type = REC_PRINTERPORT;
  it.port = {std::move(printer), std::move(second), std::move(port)};
  items_.push_back(std::move(it));
  return *this;
}

// No type is stored here: withTag and the dialect together decide it in Records.
ReportBuilder& ReportBuilder::Relation(const KvRelationRecord& relation, bool withTag) {
  Item it;
  it.kind = Item::kRelation;
  it.relation = relation;
  it.withTag = withTag;
  items_.push_back(std::move(it));
  return *this;
}

ReportBuilder& ReportBuilder::Sort(uint8_t level, uint32_t fieldId, bool ascending) {
  Item it;
  it.kind = Item::kSort;
  it.level = {level, fieldId, ascending};
  items_.push_back(std::move(it));
  return *this;
}

ReportBuilder& ReportBuilder::Group(uint8_t level, uint32_t fieldId, bool ascending) {
  Item it;
  it.kind = Item::kGroup;
  it.level = {level, fieldId, ascending};
  items_.push_back(std::move(it));
  return *this;
}

ReportBuilder& ReportBuilder::PageRange(uint32_t first, uint32_t last) {
  Item it;
  it.kind = Item::kPages;
  it.pages = {first, last};
  items_.push_back(std::move(it));
  return *this;
}

ReportBuilder& ReportBuilder::ExportFile(std::string name) {
  // Both encodings are made at once and kept as a raw item, so Records only has to pick one.
  return Raw(REC_EXPORTFILE, EncodeExportFile(name, KvDialect::Library),
             EncodeExportFile(name, KvDialect::Contents));
}

ReportBuilder& ReportBuilder::OemText() { return Raw(REC_OEMTEXT, {1}); }

ReportBuilder& ReportBuilder::Raw(uint16_t type, std::vector<uint8_t> data) {
  return Raw(type, data, data);
}

ReportBuilder& ReportBuilder::Raw(uint16_t type, std::vector<uint8_t> library,
                                  std::vector<uint8_t> contents) {
  Item it;
  it.kind = Item::kRaw;
  it.type = type;
  it.library = std::move(library);
  it.contents = std::move(contents);
  items_.push_back(std::move(it));
  return *this;
}

ReportBuilder& ReportBuilder::WithoutEnd() {
  end_ = false;
  return *this;
}

ReportBuilder& ReportBuilder::WithoutHeader() {
  header_on_ = false;
  return *this;
}

// The header is encoded here, so a call to Header counts even when it comes after the items, and
// it still yields the first record. Nothing in the builder changes, so repeated calls give the
// same records.
std::vector<KvRecord> ReportBuilder::Records(KvDialect dialect) const {
  const bool lib = dialect == KvDialect::Library;
  std::vector<KvRecord> out;
  if (header_on_) out.push_back({REC_HEADER, EncodeHeader(header_)});
  for (const Item& it : items_) {
    KvRecord r;
    switch (it.kind) {
      case Item::kText:
        r.type = it.type;
        PutText(r.data, it.text, SingleTextForm(it.type, dialect));
        break;
      case Item::kPrinter:
        r.type = REC_PRINTER;
        // The printer record's layout also takes the writer version, so changing the version
        // through Header can change this record too.
        r.data = EncodePrinter(it.printer, dialect, header_.major, header_.minor);
        break;
      case Item::kPrinterPort:
        r.type = REC_PRINTERPORT;
        r.data = EncodePrinterPort(it.port, dialect);
        break;
      case Item::kRelation: {
        uint16_t narrow = it.withTag ? REC_RELATION_TAG : REC_RELATION;
        // A relation with a tag is type 46 in a library and its wide counterpart in the stream.
        // The encoder gets the type finally chosen, so the record's type and data agree.
        r.type = lib ? narrow : WideRecordType(narrow);
        r.data = EncodeRelation(r.type, it.relation, dialect);
        break;
      }
      case Item::kSort:
      case Item::kGroup: {
        uint16_t narrow = it.kind == Item::kSort ? REC_SORTFIELDS : REC_GROUPFIELDS;
        r.type = lib ? narrow : WideRecordType(narrow);
        // The second argument asks for the 32-bit form, which must go with the wide type chosen
        // above.
        r.data = EncodeSortLevel(it.level, !lib);
        break;
      }
      case Item::kPages:
        r.type = lib ? REC_PAGERANGE : REC_PAGERANGE4;
        r.data = EncodePageRange(r.type, it.pages);
        break;
      case Item::kRaw:
        r.type = it.type;
        r.data = lib ? it.library : it.contents;
        break;
    }
    out.push_back(std::move(r));
  }
  if (end_) out.push_back({REC_END, {}});
  return out;
}

std::vector<uint8_t> ReportBuilder::Bytes(KvDialect dialect) const {
  std::vector<uint8_t> out;
  for (const KvRecord& r : Records(dialect)) {
    std::vector<uint8_t> framed = FrameRecord(r.type, r.data);
    out.insert(out.end(), framed.begin(), framed.end());
  }
  return out;
}

platform::StgStatus ReportBuilder::WriteCompoundFile(
    const std::filesystem::path& path,
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extraStreams) const {
  using namespace platform;
  StgStatus status = STG_OK;
  auto file = CompoundFile::Create(path, true, StgShare::Exclusive, &status);
  if (!file) return status;
  // Reports failure in either step through one status: a stream that cannot be created leaves its
  // reason in the shared variable, otherwise the result of the write is returned.
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    auto stream = file->Root().CreateStream(name, &status);
    if (!stream) return status;
    return stream->Write(bytes);
  };
  // STG_OK is zero, so a nonzero status ends the work here. Commit is reached only after every
  // stream has been written, and its own status becomes the result.
  if (StgStatus s = write("Contents", Bytes(KvDialect::Contents))) return s;
  for (const auto& [name, bytes] : extraStreams)
    if (StgStatus s = write(name, bytes)) return s;
  return file->Commit();
}

}  // namespace ktw::testing
