package com.quelva.pelmorix;

/** A failure the signer reports on its standard error, with the exit code it ends with. */
final class SignerFailure extends Exception {
    private static final long serialVersionUID = 1L;

    /** The request is not strict UTF-8 JSON with the expected texts. */
    static final int BAD_REQUEST = 2;
    /** The certificate cannot be opened with the password, or holds no usable key. */
    static final int BAD_CERTIFICATE = 3;
    /** The document is not an rFE the signer can fill and sign. */
    static final int BAD_DOCUMENT = 4;
    /** The signature could not be made. */
    static final int SIGNING_FAILED = 5;

    final int exitCode;

    SignerFailure(int exitCode, String message) {
        super(message);
        this.exitCode = exitCode;
    }
}
