package com.quelva.pelmorix;

/**
 * The invoice's unique code (CUFE), laid out from the document's own fields: "FE", then the
 * document type (2), the issuer's taxpayer kind (1), tax number (20), check digit (3), branch (4),
 * the emission date as yyyyMMdd (8), the document number (10), the billing point (3), the emission
 * type (2), the environment (1) and the security code (9), each padded on the left with "0"; and a
 * final Luhn check digit over all digits before it.
 */
final class Cufe {
    private Cufe() {}

    static final class Fields {
        String iDoc;
        String dTipoRuc;
        String dRuc;
        String dDV;
        String dSucEm;
        String dFechaEm;
        String dNroDF;
        String dPtoFacDF;
        String iTpEmis;
        String iAmb;
        String dSeg;
    }

    static String of(Fields f) throws SignerFailure {
        StringBuilder code = new StringBuilder("FE");
        code.append(padded("iDoc", f.iDoc, 2));
        code.append(padded("dTipoRuc", f.dTipoRuc, 1));
        code.append(padded("dRuc", f.dRuc, 20));
        code.append(padded("dDV", f.dDV, 3));
        code.append(padded("dSucEm", f.dSucEm, 4));
        code.append(date(f.dFechaEm));
        code.append(padded("dNroDF", f.dNroDF, 10));
        code.append(padded("dPtoFacDF", f.dPtoFacDF, 3));
        code.append(padded("iTpEmis", f.iTpEmis, 2));
        code.append(padded("iAmb", f.iAmb, 1));
        code.append(padded("dSeg", f.dSeg, 9));
        code.append(luhnDigit(code));
        return code.toString();
    }

    private static String padded(String name, String value, int width) throws SignerFailure {
        String v = value == null ? "" : value.trim();
        if (v.isEmpty()) throw bad("El documento no tiene " + name);
        if (v.length() > width) throw bad("El valor de " + name + " es más largo de " + width + " caracteres");
        for (int i = 0; i < v.length(); i++) {
            char c = v.charAt(i);
            boolean allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
            if (!allowed) throw bad("El valor de " + name + " tiene caracteres no admitidos en el CUFE");
        }
        return "0".repeat(width - v.length()) + v;
    }

    /** yyyy-MM-ddTHH:mm:ss-05:00 gives yyyyMMdd. */
    private static String date(String value) throws SignerFailure {
        String v = value == null ? "" : value.trim();
        if (!v.matches("\\d{4}-\\d{2}-\\d{2}T.*")) throw bad("La fecha de emisión dFechaEm no es válida");
        return v.substring(0, 4) + v.substring(5, 7) + v.substring(8, 10);
    }

    private static char luhnDigit(CharSequence code) {
        int sum = 0;
        boolean twice = true;  // the rightmost digit before the check digit is doubled
        for (int i = code.length() - 1; i >= 0; i--) {
            char c = code.charAt(i);
            if (c < '0' || c > '9') continue;
            int d = c - '0';
            if (twice) {
                d *= 2;
                if (d > 9) d -= 9;
            }
            sum += d;
            twice = !twice;
        }
        return (char) ('0' + (10 - sum % 10) % 10);
    }

    private static SignerFailure bad(String message) {
        return new SignerFailure(SignerFailure.BAD_DOCUMENT, message);
    }
}
