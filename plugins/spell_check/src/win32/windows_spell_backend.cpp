// Spell checking with the Windows Spell Checking interface (in-process COM).
// The plug-in does not initialise COM: the host did so on its platform thread.
#include <initguid.h>
#include <windows.h>
#include <spellcheck.h>

#include "spellwick/spell_backend.h"

namespace app_spell_kit {
namespace {

// Holds one COM reference.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  // Releases the held reference before handing out the address, because a COM call overwrites the
  // pointer without releasing what was there.
  T** Put() {
    Reset();
    return &_p;
  }
  T* operator->() const { return _p; }
  T* get() const { return _p; }
  explicit operator bool() const { return _p != nullptr; }
  void Reset() {
    if (_p) _p->Release();
    _p = nullptr;
  }

 private:
  T* _p = nullptr;
};

// wchar_t is 16 bits wide on Windows, so the UTF-16 buffer passes without conversion. The pointer
// borrows from text and must not outlive it.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

class WindowsSpellChecker : public SpellChecker {
 public:
  // Takes over the caller's reference without AddRef and releases it in the destructor, so checker
  // must not be null; CreateChecker tests that first.
  explicit WindowsSpellChecker(ISpellChecker* checker) : _checker(checker) {}
  ~WindowsSpellChecker() override { _checker->Release(); }

  // nullopt means the check could not run, while an empty vector means that it ran and found
  // nothing.
  std::optional<std::vector<SpellingError>> Check(const std::u16string& text) override {
    ComRef<IEnumSpellingError> errors;
    if (FAILED(_checker->Check(Wide(text), errors.Put())) || !errors) return std::nullopt;
    std::vector<SpellingError> found;
    for (;;) {
      ComRef<ISpellingError> error;
      // The enumerator ends with S_FALSE, which SUCCEEDED would accept, so the loop compares with
      // S_OK.
      if (errors->Next(error.Put()) != S_OK || !error) break;
      ULONG start = 0, length = 0;
      CORRECTIVE_ACTION action = CORRECTIVE_ACTION_NONE;
      // An error whose position cannot be read is skipped, the others are kept.
      if (FAILED(error->get_StartIndex(&start)) || FAILED(error->get_Length(&length))) continue;
      // The get-suggestions action stands when the real one cannot be read. The cast below relies
      // on the kCorrectiveAction constants having the same values as CORRECTIVE_ACTION.
      SpellingError entry{start, length, kCorrectiveActionGetSuggestions, {}};
      if (SUCCEEDED(error->get_CorrectiveAction(&action))) entry.action = static_cast<int>(action);
      if (entry.action == kCorrectiveActionReplace) {
        LPWSTR replacement = nullptr;
        if (SUCCEEDED(error->get_Replacement(&replacement)) && replacement) {
          // The text is copied before CoTaskMemFree, since the caller owns the string that COM
          // allocated.
          entry.replacement = reinterpret_cast<const char16_t*>(replacement);
          CoTaskMemFree(replacement);
        }
      }
      found.push_back(std::move(entry));
    }
    return found;
  }

  bool Suggest(const std::u16string& word, const std::function<bool(const std::u16string&)>& each) override {
    ComRef<IEnumString> suggestions;
    if (FAILED(_checker->Suggest(Wide(word), suggestions.Put())) || !suggestions) return false;
    for (;;) {
      LPOLESTR text = nullptr;
      ULONG fetched = 0;
      if (suggestions->Next(1, &text, &fetched) != S_OK || fetched != 1 || !text) break;
      std::u16string suggestion = reinterpret_cast<const char16_t*>(text);
      CoTaskMemFree(text);
      // The callback returns false to stop early, which still counts as success. The COM string is
      // already freed by then, so leaving here leaks nothing.
      if (!each(suggestion)) break;
    }
    return true;
  }

 private:
  ISpellChecker* _checker;
};

class WindowsSpellBackend : public SpellBackend {
 public:
  bool CreateFactory() override {
    HRESULT hr = CoCreateInstance(CLSID_SpellCheckerFactory, nullptr, CLSCTX_INPROC_SERVER, IID_ISpellCheckerFactory,
                                  reinterpret_cast<void**>(_factory.Put()));
    // An empty _factory is the mark of failure: IsSupported then answers nullopt and CreateChecker
    // null.
    if (FAILED(hr)) _factory.Reset();
    return static_cast<bool>(_factory);
  }
  std::optional<bool> IsSupported(const std::u16string& tag) override {
    BOOL supported = FALSE;
    // nullopt says that the question could not be asked, unlike false, which is the system's
    // answer.
    if (!_factory || FAILED(_factory->IsSupported(Wide(tag), &supported))) return std::nullopt;
    return supported != FALSE;
  }
  std::unique_ptr<SpellChecker> CreateChecker(const std::u16string& tag) override {
    ISpellChecker* checker = nullptr;
    if (!_factory || FAILED(_factory->CreateSpellChecker(Wide(tag), &checker)) || !checker) return nullptr;
    // The reference from CreateSpellChecker passes to the new object, so it is not released here.
    return std::make_unique<WindowsSpellChecker>(checker);
  }

 private:
  ComRef<ISpellCheckerFactory> _factory;
};

}  // namespace

std::unique_ptr<SpellBackend> CreatePlatformSpellBackend() { return std::make_unique<WindowsSpellBackend>(); }

}  // namespace app_spell_kit
