package com.quelva.pelmorix;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.security.GeneralSecurityException;
import java.security.Key;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.SecureRandom;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.security.interfaces.RSAPrivateKey;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import javax.xml.XMLConstants;
import javax.xml.crypto.dsig.CanonicalizationMethod;
import javax.xml.crypto.dsig.DigestMethod;
import javax.xml.crypto.dsig.Reference;
import javax.xml.crypto.dsig.SignatureMethod;
import javax.xml.crypto.dsig.SignedInfo;
import javax.xml.crypto.dsig.Transform;
import javax.xml.crypto.dsig.XMLSignature;
import javax.xml.crypto.dsig.XMLSignatureFactory;
import javax.xml.crypto.dsig.dom.DOMSignContext;
import javax.xml.crypto.dsig.keyinfo.KeyInfo;
import javax.xml.crypto.dsig.keyinfo.KeyInfoFactory;
import javax.xml.crypto.dsig.spec.C14NMethodParameterSpec;
import javax.xml.crypto.dsig.spec.TransformParameterSpec;
import javax.xml.parsers.DocumentBuilder;
import javax.xml.parsers.DocumentBuilderFactory;
import javax.xml.parsers.ParserConfigurationException;
import javax.xml.transform.OutputKeys;
import javax.xml.transform.Transformer;
import javax.xml.transform.TransformerException;
import javax.xml.transform.TransformerFactory;
import javax.xml.transform.dom.DOMSource;
import javax.xml.transform.stream.StreamResult;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.Node;
import org.xml.sax.ErrorHandler;
import org.xml.sax.SAXException;
import org.xml.sax.SAXParseException;

/**
 * Fills an unsigned rFE document's identifier (the CUFE) and security code, and signs it with an
 * enveloped XML signature: RSA-SHA256 over the whole document, the signing certificate in KeyInfo.
 */
final class RfeSigner {
    static final String RFE_NAMESPACE = "http://dgi-fep.mef.gob.pa";

    private RfeSigner() {}

    static byte[] sign(byte[] unsignedXml, byte[] pkcs12, char[] password) throws SignerFailure {
        Document doc = parse(unsignedXml);
        Element root = doc.getDocumentElement();
        if (!isRfe(root, "rFE")) throw bad("El documento no es un rFE");
        Element general = requiredChild(root, "gDGen");
        Element id = requiredChild(root, "dId");
        Element seg = requiredChild(general, "dSeg");

        seg.setTextContent(securityCode());
        id.setTextContent(Cufe.of(cufeFields(general)));

        SigningKey key = loadKey(pkcs12, password);
        addSignature(doc, key);
        return serialize(doc);
    }

    private static final class SigningKey {
        PrivateKey privateKey;
        List<X509Certificate> chain = new ArrayList<>();
    }

    private static Document parse(byte[] xml) throws SignerFailure {
        try {
            DocumentBuilderFactory factory = DocumentBuilderFactory.newInstance();
            factory.setNamespaceAware(true);
            factory.setFeature(XMLConstants.FEATURE_SECURE_PROCESSING, true);
            // The document comes from outside the signer: no DTD, so no entity can be declared.
            factory.setFeature("http://apache.org/xml/features/disallow-doctype-decl", true);
            factory.setXIncludeAware(false);
            factory.setExpandEntityReferences(false);
            DocumentBuilder builder = factory.newDocumentBuilder();
            builder.setErrorHandler(new ErrorHandler() {
                @Override
                public void warning(SAXParseException e) {}

                @Override
                public void error(SAXParseException e) throws SAXException {
                    throw e;
                }

                @Override
                public void fatalError(SAXParseException e) throws SAXException {
                    throw e;
                }
            });
            return builder.parse(new ByteArrayInputStream(xml));
        } catch (SAXParseException e) {
            throw bad("El documento no es XML válido (línea " + e.getLineNumber() + ", columna " + e.getColumnNumber()
                    + "): " + e.getMessage());
        } catch (SAXException | IOException | ParserConfigurationException e) {
            throw bad("El documento no es XML válido");
        }
    }

    private static boolean isRfe(Node node, String name) {
        return node.getNodeType() == Node.ELEMENT_NODE && RFE_NAMESPACE.equals(node.getNamespaceURI())
                && name.equals(node.getLocalName());
    }

    private static Element child(Element parent, String name) {
        for (Node n = parent.getFirstChild(); n != null; n = n.getNextSibling())
            if (isRfe(n, name)) return (Element) n;
        return null;
    }

    private static Element requiredChild(Element parent, String name) throws SignerFailure {
        Element e = child(parent, name);
        if (e == null) throw bad("El documento no tiene el elemento " + name);
        return e;
    }

    private static String textAt(Element from, String... path) {
        Element at = from;
        for (String step : path) {
            if (at == null) return null;
            at = child(at, step);
        }
        return at == null ? null : at.getTextContent();
    }

    private static Cufe.Fields cufeFields(Element general) {
        Cufe.Fields f = new Cufe.Fields();
        f.iDoc = textAt(general, "iDoc");
        f.dTipoRuc = textAt(general, "gEmis", "gRucEmi", "dTipoRuc");
        f.dRuc = textAt(general, "gEmis", "gRucEmi", "dRuc");
        f.dDV = textAt(general, "gEmis", "gRucEmi", "dDV");
        f.dSucEm = textAt(general, "gEmis", "dSucEm");
        f.dFechaEm = textAt(general, "dFechaEm");
        f.dNroDF = textAt(general, "dNroDF");
        f.dPtoFacDF = textAt(general, "dPtoFacDF");
        f.iTpEmis = textAt(general, "iTpEmis");
        f.iAmb = textAt(general, "iAmb");
        f.dSeg = textAt(general, "dSeg");
        return f;
    }

    /** Nine decimal digits from the platform's secure random source. */
    private static String securityCode() {
        SecureRandom random = new SecureRandom();
        StringBuilder digits = new StringBuilder();
        for (int i = 0; i < 9; i++) digits.append((char) ('0' + random.nextInt(10)));
        return digits.toString();
    }

    private static SigningKey loadKey(byte[] pkcs12, char[] password) throws SignerFailure {
        final String unreadable = "No se pudo abrir el certificado: la contraseña no es correcta o el archivo está dañado";
        SigningKey found = new SigningKey();
        try {
            KeyStore store = KeyStore.getInstance("PKCS12");
            store.load(new ByteArrayInputStream(pkcs12), password);
            for (String alias : Collections.list(store.aliases())) {
                if (!store.isKeyEntry(alias)) continue;
                Key key = store.getKey(alias, password);
                if (!(key instanceof PrivateKey)) continue;
                found.privateKey = (PrivateKey) key;
                Certificate[] chain = store.getCertificateChain(alias);
                if (chain != null)
                    for (Certificate c : chain)
                        if (c instanceof X509Certificate) found.chain.add((X509Certificate) c);
                break;
            }
        } catch (IOException | GeneralSecurityException e) {
            // The JDK's PKCS#12 store opens files only with passwords of printable ASCII.
            boolean ascii = true;
            for (char c : password) ascii &= c >= 0x20 && c <= 0x7E;
            throw new SignerFailure(SignerFailure.BAD_CERTIFICATE,
                    ascii ? unreadable : unreadable + " (la contraseña tiene caracteres fuera de ASCII, que no se admiten)");
        }
        if (found.privateKey == null)
            throw new SignerFailure(SignerFailure.BAD_CERTIFICATE, "El certificado no contiene una clave privada");
        if (!(found.privateKey instanceof RSAPrivateKey))
            throw new SignerFailure(SignerFailure.BAD_CERTIFICATE, "La clave del certificado no es RSA");
        if (found.chain.isEmpty())
            throw new SignerFailure(SignerFailure.BAD_CERTIFICATE, "El certificado no contiene el certificado X.509 de la clave");
        return found;
    }

    private static void addSignature(Document doc, SigningKey key) throws SignerFailure {
        try {
            XMLSignatureFactory factory = XMLSignatureFactory.getInstance("DOM");
            List<Transform> transforms = List.of(
                    factory.newTransform(Transform.ENVELOPED, (TransformParameterSpec) null),
                    factory.newTransform(CanonicalizationMethod.INCLUSIVE, (TransformParameterSpec) null));
            Reference reference = factory.newReference(
                    "", factory.newDigestMethod(DigestMethod.SHA256, null), transforms, null, null);
            SignedInfo signedInfo = factory.newSignedInfo(
                    factory.newCanonicalizationMethod(CanonicalizationMethod.INCLUSIVE, (C14NMethodParameterSpec) null),
                    factory.newSignatureMethod(SignatureMethod.RSA_SHA256, null), List.of(reference));
            KeyInfoFactory keyInfos = factory.getKeyInfoFactory();
            KeyInfo keyInfo = keyInfos.newKeyInfo(List.of(keyInfos.newX509Data(new ArrayList<Object>(key.chain))));
            DOMSignContext context = new DOMSignContext(key.privateKey, doc.getDocumentElement());
            context.setDefaultNamespacePrefix("ds");
            XMLSignature signature = factory.newXMLSignature(signedInfo, keyInfo);
            signature.sign(context);
        } catch (GeneralSecurityException | javax.xml.crypto.MarshalException | javax.xml.crypto.dsig.XMLSignatureException e) {
            throw new SignerFailure(SignerFailure.SIGNING_FAILED, "No se pudo firmar el documento: " + e.getClass().getSimpleName());
        }
    }

    private static byte[] serialize(Document doc) throws SignerFailure {
        try {
            TransformerFactory factory = TransformerFactory.newInstance();
            factory.setAttribute(XMLConstants.ACCESS_EXTERNAL_DTD, "");
            factory.setAttribute(XMLConstants.ACCESS_EXTERNAL_STYLESHEET, "");
            Transformer transformer = factory.newTransformer();
            transformer.setOutputProperty(OutputKeys.ENCODING, "UTF-8");
            transformer.setOutputProperty(OutputKeys.INDENT, "no");
            transformer.setOutputProperty(OutputKeys.OMIT_XML_DECLARATION, "no");
            doc.setXmlStandalone(true);  // no standalone="no" in the declaration
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            transformer.transform(new DOMSource(doc), new StreamResult(out));
            return out.toByteArray();
        } catch (TransformerException e) {
            throw new SignerFailure(SignerFailure.SIGNING_FAILED, "No se pudo escribir el documento firmado");
        }
    }

    private static SignerFailure bad(String message) {
        return new SignerFailure(SignerFailure.BAD_DOCUMENT, message);
    }
}
