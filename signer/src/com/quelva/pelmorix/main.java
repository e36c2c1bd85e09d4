package com.quelva.pelmorix;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.Base64;
import java.util.Map;

/**
 * The rFE signer. Reads one JSON request on standard input ("xmlB64", "p12B64", "pass",
 * "securityCode"), writes {"xmlSignedB64": ...} on standard output and ends with 0; a failure is
 * one line on standard error and a non-zero exit code. Nothing of the request is ever printed.
 */
public final class main {
    private main() {}

    public static void main(String[] args) {
        // One line per base64 value in the signature, without the "&#13;" of wrapped lines.
        System.setProperty("com.sun.org.apache.xml.internal.security.ignoreLineBreaks", "true");
        System.exit(run());
    }

    private static int run() {
        PrintStream err = new PrintStream(System.err, true, StandardCharsets.UTF_8);
        char[] password = null;
        try {
            Map<String, Object> request = JsonRequest.parse(System.in.readAllBytes());
            byte[] xml = base64(request, "xmlB64");
            byte[] pkcs12 = base64(request, "p12B64");
            password = JsonRequest.text(request, "pass").toCharArray();
            // The issuer's QR code is part of the protocol; this signer writes no dQRCode of its own,
            // so the printed invoice falls back to the look-up address with the CUFE.
            JsonRequest.text(request, "securityCode");

            byte[] signed = RfeSigner.sign(xml, pkcs12, password);
            String answer = "{\"xmlSignedB64\":\"" + Base64.getEncoder().encodeToString(signed) + "\"}\n";
            System.out.write(answer.getBytes(StandardCharsets.US_ASCII));
            System.out.flush();
            if (System.out.checkError()) {
                err.println("No se pudo escribir el documento firmado");
                return SignerFailure.SIGNING_FAILED;
            }
            return 0;
        } catch (SignerFailure e) {
            err.println(e.getMessage());
            return e.exitCode;
        } catch (IOException e) {
            err.println("No se pudo leer la solicitud");
            return SignerFailure.BAD_REQUEST;
        } catch (RuntimeException e) {
            // Only the kind: a message could quote part of the request.
            err.println("Error interno del firmador: " + e.getClass().getSimpleName());
            return 1;
        } finally {
            if (password != null) Arrays.fill(password, '\0');
        }
    }

    private static byte[] base64(Map<String, Object> request, String key) throws SignerFailure {
        try {
            return Base64.getDecoder().decode(JsonRequest.text(request, key));
        } catch (IllegalArgumentException e) {
            throw new SignerFailure(SignerFailure.BAD_REQUEST, "\"" + key + "\" no es base64 válido");
        }
    }
}
