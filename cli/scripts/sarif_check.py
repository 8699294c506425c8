#!/usr/bin/env python3
"""Checks a SARIF log of brevantix-check against the SARIF 2.1.0 JSON schema, and its results
against the JSON lines of the same run: one result per finding (file, code, level, line, column,
message), a notification per file not analysed or failed, the exit status in the invocation.

    sarif_check.py SCHEMA LOG.sarif LINES.jsonl EXIT_STATUS
"""
import base64
import json
import sys
import urllib.parse

import jsonschema

LEVELS = {"error": "error", "warning": "warning", "notice": "note"}


def path_bytes(line):
    if "path_bytes" in line:
        return base64.b64decode(line["path_bytes"])
    return line["path"].encode()


def uri_bytes(uri):
    if uri.startswith("file://"):
        uri = uri[len("file://"):]
    return urllib.parse.unquote_to_bytes(uri)


def main():
    schema_file, log_file, lines_file, status = sys.argv[1:5]
    with open(schema_file, encoding="utf-8") as f:
        schema = json.load(f)
    with open(log_file, encoding="utf-8") as f:
        log = json.load(f)
    failures = []
    validator = jsonschema.Draft4Validator(schema)
    for error in validator.iter_errors(log):
        failures.append("schema: %s at %s" % (error.message, list(error.absolute_path)))

    run = log["runs"][0]
    rules = run["tool"]["driver"]["rules"]
    found = []
    for result in run["results"]:
        if rules[result["ruleIndex"]]["id"] != result["ruleId"]:
            failures.append("ruleIndex does not name ruleId: %s" % result)
        location = result["locations"][0]["physicalLocation"]
        region = location.get("region", {})
        found.append((uri_bytes(location["artifactLocation"]["uri"]), result["ruleId"],
                      result["level"], region.get("startLine", 0), region.get("startColumn", 0),
                      result["message"]["text"]))
    notified = sorted(uri_bytes(n["locations"][0]["physicalLocation"]["artifactLocation"]["uri"])
                      for n in run["invocations"][0]["toolExecutionNotifications"])

    expected = []
    not_checked = []
    with open(lines_file, encoding="utf-8") as f:
        for text in f:
            line = json.loads(text)
            if "same_as" in line:
                continue
            if line["status"] in ("not-analysed", "failed"):
                not_checked.append(path_bytes(line))
            for finding in line["findings"]:
                expected.append((path_bytes(line), finding["code"], LEVELS[finding["severity"]],
                                 finding["line"], finding["column"], finding["message"]))
    if found != expected:
        failures.append("results differ from the JSON findings:\n  SARIF %s\n  JSON  %s"
                        % (found[:5], expected[:5]))
    if notified != sorted(not_checked):
        failures.append("notifications %s, files not checked %s" % (notified, not_checked))
    invocation = run["invocations"][0]
    if invocation["exitCode"] != int(status):
        failures.append("exitCode %s, the run exited %s" % (invocation["exitCode"], status))
    if invocation["executionSuccessful"] != (int(status) < 2):
        failures.append("executionSuccessful does not follow the exit status")
    if not expected:
        failures.append("no findings: the check proves nothing")

    for failure in failures:
        print("FAILED:", failure)
    print("%d results, %d notifications, %d rules" % (len(found), len(notified), len(rules)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
