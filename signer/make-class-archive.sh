#!/bin/sh
# Makes the class-data-sharing archive of the signer's JVM: one signing of a training document with
# a throw-away certificate, with the classes it loaded written out when the JVM ends. The JVM's
# flags are those the application starts the signer with (app/invoice/provider/signer_invoker.cpp).
#
#   make-class-archive.sh <java home> <signer jar> <training document> <archive>
set -eu
java_home=$1
jar=$(realpath "$2")
document=$3
archive=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$java_home/bin/keytool" -J-Dkeystore.pkcs12.keyPbeIterationCount=1 -J-Dkeystore.pkcs12.macIterationCount=1 \
  -genkeypair -keystore "$work/training.p12" -storetype PKCS12 -storepass preparacion -keyalg RSA \
  -keysize 2048 -dname CN=preparacion -alias firma -validity 2 >"$work/keytool.log" 2>&1 ||
  { cat "$work/keytool.log" >&2; exit 1; }
printf '{"xmlB64":"%s","p12B64":"%s","pass":"preparacion","securityCode":"-"}' \
  "$(base64 -w0 "$document")" "$(base64 -w0 "$work/training.p12")" >"$work/request.json"
# Written beside its final place and renamed, so a half-written archive never takes its name.
partial="$archive.partial"
rm -f "$partial"
"$java_home/bin/java" -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -XX:-UsePerfData -Xshare:auto -Xlog:disable \
  -Xlog:all=warning:stderr -XX:ArchiveClassesAtExit="$partial" \
  -cp "$jar" com.quelva.pelmorix.main <"$work/request.json" >"$work/answer.json" 2>"$work/java.log" ||
  { cat "$work/java.log" >&2; exit 1; }
# The dump names the classes it leaves out (JFR events); shown only when the training fails.
grep -q '"xmlSignedB64"' "$work/answer.json" || { cat "$work/java.log" >&2; exit 1; }
test -s "$partial"
mv -f "$partial" "$archive"
