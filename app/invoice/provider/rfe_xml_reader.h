#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "invoice/provider/rfe_document.h"

// One invoice line of a signed rFE document. Every value is the element's text as it stands; none
// when the element (or a group on its way) is missing.
struct Item {
    std::optional<QString> dDescProd;
    std::optional<QString> dCodProd;
    std::optional<QString> dCantCodInt;
    std::optional<QString> dPrUnit;
    std::optional<QString> dPrUnitDesc;
    std::optional<QString> dValTotItem;
    std::optional<QString> dTasaITBMS;
    std::optional<QString> dPrItem;    // the line's net as written
    std::optional<QString> dValITBMS;  // the line's ITBMS as written

    bool operator==(const Item&) const = default;
};

// The totals of the first gTot group.
struct Totals {
    std::optional<QString> dTotNeto;
    std::optional<QString> dTotITBMS;
    std::optional<QString> dTotGravado;
    std::optional<QString> dVTot;
    std::optional<QString> iFormaPago;
    std::optional<QString> dVlrCuota;

    bool operator==(const Totals&) const = default;
};

// The invoice as a signed rFE document (and the authorisation's protocol document) hold it; every
// PDF invoice is printed from one. dId is the invoice's CUFE once signed.
struct Invoice {
    QString dId;
    std::optional<QString> dNroDF;
    std::optional<QString> dFechaEm;
    std::optional<QString> dRucEm;
    std::optional<QString> dRucRec;
    std::optional<QString> iDoc;
    std::optional<QString> dDV;
    std::optional<QString> dNombEm;
    std::optional<QString> dSucEm;
    std::optional<QString> dDirecEm;
    std::optional<QString> iTipoRec;
    std::optional<QString> dNombRec;
    std::optional<QString> dPtoFacDF;
    std::vector<Item> items;
    Totals totals;
    std::optional<QString> dQRCode;
    std::optional<QString> dProtAut;
    std::optional<QString> dFecProc;

    bool operator==(const Invoice&) const = default;
};

// Reads a signed rFE document and, when given and not empty, the protocol document. Throws
// RfeParseError for text that is not well-formed XML or declares a DTD, and RfeTypeError for a
// document without any dId element.
Invoice parseInvoiceFromXml(const QString& signedXml,
                            const std::optional<QString>& protocolXml = std::nullopt);

// The inner text of the first element whose name as written is `qualifiedName`, as it stands; none
// when there is none. Refuses a document as parseInvoiceFromXml does (RfeParseError).
std::optional<QString> firstElementText(const QString& xml, const char* qualifiedName);
