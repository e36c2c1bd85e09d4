package com.quelva.pelmorix;

import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The signing request: one JSON object (RFC 8259) in strict UTF-8. Only its text members are
 * used; the reader still checks the whole grammar, so a truncated or doctored request is refused
 * rather than half read.
 */
final class JsonRequest {
    /** A null member, so it is told apart from a missing one. */
    static final Object NULL = new Object();

    private final String text;
    private int at;

    private JsonRequest(String text) {
        this.text = text;
    }

    static Map<String, Object> parse(byte[] utf8) throws SignerFailure {
        final String text;
        try {
            text = StandardCharsets.UTF_8.newDecoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .decode(ByteBuffer.wrap(utf8))
                    .toString();
        } catch (CharacterCodingException e) {
            throw bad("La solicitud no es UTF-8 válido");
        }
        JsonRequest reader = new JsonRequest(text);
        reader.skipBlanks();
        if (reader.peek() != '{') throw bad("La solicitud no es un objeto JSON");
        @SuppressWarnings("unchecked")
        Map<String, Object> object = (Map<String, Object>) reader.value();
        reader.skipBlanks();
        if (reader.at != text.length()) throw bad("La solicitud tiene contenido después del objeto JSON");
        return object;
    }

    /** The text member `key` of the request; a missing member or one of another kind is refused. */
    static String text(Map<String, Object> request, String key) throws SignerFailure {
        Object value = request.get(key);
        if (!(value instanceof String)) throw bad("La solicitud no tiene el texto \"" + key + "\"");
        return (String) value;
    }

    private static SignerFailure bad(String message) {
        return new SignerFailure(SignerFailure.BAD_REQUEST, message);
    }

    private SignerFailure malformed() {
        return bad("La solicitud no es JSON válido (posición " + at + ")");
    }

    private int peek() {
        return at < text.length() ? text.charAt(at) : -1;
    }

    private void skipBlanks() {
        while (at < text.length()) {
            char c = text.charAt(at);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            at++;
        }
    }

    private void expect(char c) throws SignerFailure {
        if (peek() != c) throw malformed();
        at++;
    }

    private Object value() throws SignerFailure {
        skipBlanks();
        int c = peek();
        if (c == '{') return object();
        if (c == '[') return array();
        if (c == '"') return string();
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        if (text.startsWith("true", at)) {
            at += 4;
            return Boolean.TRUE;
        }
        if (text.startsWith("false", at)) {
            at += 5;
            return Boolean.FALSE;
        }
        if (text.startsWith("null", at)) {
            at += 4;
            return NULL;
        }
        throw malformed();
    }

    private Map<String, Object> object() throws SignerFailure {
        expect('{');
        Map<String, Object> members = new LinkedHashMap<>();
        skipBlanks();
        if (peek() == '}') {
            at++;
            return members;
        }
        while (true) {
            skipBlanks();
            String key = string();
            skipBlanks();
            expect(':');
            if (members.put(key, value()) != null) throw bad("La solicitud repite el miembro \"" + key + "\"");
            skipBlanks();
            if (peek() == ',') {
                at++;
                continue;
            }
            expect('}');
            return members;
        }
    }

    private List<Object> array() throws SignerFailure {
        expect('[');
        List<Object> entries = new ArrayList<>();
        skipBlanks();
        if (peek() == ']') {
            at++;
            return entries;
        }
        while (true) {
            entries.add(value());
            skipBlanks();
            if (peek() == ',') {
                at++;
                continue;
            }
            expect(']');
            return entries;
        }
    }

    private String string() throws SignerFailure {
        expect('"');
        StringBuilder out = new StringBuilder();
        while (true) {
            if (at >= text.length()) throw malformed();
            char c = text.charAt(at++);
            if (c == '"') return out.toString();
            if (c < 0x20) throw malformed();
            if (c != '\\') {
                out.append(c);
                continue;
            }
            if (at >= text.length()) throw malformed();
            char e = text.charAt(at++);
            switch (e) {
                case '"': out.append('"'); break;
                case '\\': out.append('\\'); break;
                case '/': out.append('/'); break;
                case 'b': out.append('\b'); break;
                case 'f': out.append('\f'); break;
                case 'n': out.append('\n'); break;
                case 'r': out.append('\r'); break;
                case 't': out.append('\t'); break;
                case 'u':
                    if (at + 4 > text.length()) throw malformed();
                    try {
                        out.append((char) Integer.parseInt(text.substring(at, at + 4), 16));
                    } catch (NumberFormatException ex) {
                        throw malformed();
                    }
                    at += 4;
                    break;
                default:
                    throw malformed();
            }
        }
    }

    private Object number() throws SignerFailure {
        int start = at;
        if (peek() == '-') at++;
        if (peek() == '0') {
            at++;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9') at++;
        } else {
            throw malformed();
        }
        if (peek() == '.') {
            at++;
            if (!(peek() >= '0' && peek() <= '9')) throw malformed();
            while (peek() >= '0' && peek() <= '9') at++;
        }
        if (peek() == 'e' || peek() == 'E') {
            at++;
            if (peek() == '+' || peek() == '-') at++;
            if (!(peek() >= '0' && peek() <= '9')) throw malformed();
            while (peek() >= '0' && peek() <= '9') at++;
        }
        return new java.math.BigDecimal(text.substring(start, at));
    }
}
