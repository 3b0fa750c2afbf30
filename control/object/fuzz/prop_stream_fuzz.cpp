// Loads arbitrary bytes as a persisted control stream. A refused load must leave the control
// as it was; an accepted one must save a stream that loads back to the same state and saves
// to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "automation/unknown.h"
#include "control/object/kvocx_ctrl.h"

using ktw::automation::Ref;
using ktw::control::CKvocxCtrl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto ctl = Ref<CKvocxCtrl>::Adopt(new CKvocxCtrl());
  ctl->InitNew();
  const auto before = ctl->props();
  if (ctl->Load(std::span(data, size)) != ktw::automation::S_OK) {
    if (!(ctl->props() == before)) std::abort();
    return 0;
  }
  std::vector<uint8_t> once;
  ctl->Save(&once, true);
  auto again = Ref<CKvocxCtrl>::Adopt(new CKvocxCtrl());
  if (again->Load(once) != ktw::automation::S_OK) std::abort();
  auto want = ctl->props();
  want.Password.clear();  // never saved
  if (!(again->props() == want)) std::abort();
  std::vector<uint8_t> twice;
  again->Save(&twice, true);
  if (twice != once) std::abort();
  return 0;
}
