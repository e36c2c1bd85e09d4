#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include "invoice/provider/rfe_document.h"

// The rFE document of an invoice request (the map facturaJsonGenerador builds), as compact XML 1.0
// text; its dId and dSeg hold the placeholder "buscar" that the signer fills. Throws RfeTypeError or
// RfeFormatError; nothing is written for a request that fails.
QString buildRfeXml(const nlohmann::ordered_json& request);

// Fixed-point text with 2 and 6 decimals, rounded half away from zero.
QString nf2(double value);
QString nf6(double value);

// Text content escaped for XML 1.0: "&", "<" and the ">" of "]]>" as references, C1 control
// characters as numeric references, characters XML 1.0 forbids dropped.
QString escapeXmlText(const QString& text);
