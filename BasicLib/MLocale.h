#pragma once
// A fixed number format for everything the framework writes or parses (documents,
// registry values, error parameters), independent of the user's regional settings.
#include <cstdarg>
#include <locale>
#include <string>

#include <locale.h>

#include "BasicLib/MString.h"

class MLocale {
 public:
  // Keeps the locale's decimal point but never groups digits.
  class DecimalSeparatorOnly : public std::numpunct<wchar_t> {
   public:
    explicit DecimalSeparatorOnly(wchar_t decimalPoint);

   protected:
    ~DecimalSeparatorOnly() override;
    wchar_t do_decimal_point() const override;
    wchar_t do_thousands_sep() const override;
    std::string do_grouping() const override;

   private:
    wchar_t m_decimalPoint;
  };

  // Raises "BadCppLocale" or "BadCLocale" for a name the platform does not know.
  // A null name is the empty name (the environment's default locale).
  explicit MLocale(const char* name);
  // Shares the stream locale and opens a runtime locale of its own.
  MLocale(const MLocale& other);
  MLocale& operator=(const MLocale&) = delete;
  ~MLocale();

  // The process-wide "C" locale; built on first use and never freed, so that it
  // outlives every static object that formats numbers during shutdown.
  static const MLocale& GetCLocale();

  // printf conventions as MString::Format.
  MString Format(const char16_t* format, ...) const;
  MString FormatV(const char16_t* format, va_list args) const;

  // Stores the converted value (also when answering false). True when at least one
  // character was consumed and no error other than overflow/underflow occurred.
  bool ParseDouble(const MString& text, double* out) const;

  const std::string& GetName() const { return m_name; }
  locale_t GetRuntimeLocale() const { return m_runtimeLocale; }
  std::locale GetStreamLocale() const { return m_streamLocale; }

 private:
  std::string m_name;
  locale_t m_runtimeLocale = nullptr;
  std::locale m_streamLocale;
};
