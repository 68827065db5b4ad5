// STUB: replaced by the terminal harness work.
namespace marvane::testing { void harnessPlaceholder() {} }
