#pragma once
// The server's descriptions of result codes (/ErrorsApi.asmx GetErrorDesc)
// and the texts that screens show for failures.

#include <QString>
#include <qcorotask.h>

namespace app {

class SoapClient;

// The description of errorCode in the language cultureCode (an LCID). A
// transport or server failure gives "Api Error: code=<code>!"; only a reply
// that cannot be read (or lacks its description) fails.
QCoro::Task<QString> getErrorDesc(SoapClient& soapClient, int cultureCode, int errorCode);

// The text to show for a result code: empty for 0, else the server's
// description in the current UI language, else "API error [code=<code>]".
// Uses the registered SoapClient.
QCoro::Task<QString> getApiErrorMessageByCode(int code);

}  // namespace app
