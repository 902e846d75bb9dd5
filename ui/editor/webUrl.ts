import { trimWhitespace } from "./whitespace";

const HAS_SCHEME = /^(?:[a-z][a-z0-9+.-]*:\/\/|mailto:)/i;
const WEB_PREFIX = /^(?:https?:\/\/|mailto:)/i;
const HOST_WITH_DOMAIN = /^[A-Za-z0-9_.-]+\.[A-Za-z]{2,}(?:\/|$)/;

/** A complete address: text without a scheme gets "https://" in front. */
export function completeWebUrl(text: string): string {
  const trimmed = trimWhitespace(text);
  if (trimmed === "" || HAS_SCHEME.test(trimmed)) return trimmed;
  return "https://" + trimmed;
}

/**
 * Whether clipboard text is worth offering as a web address: a web scheme, or a host name with
 * a top-level domain followed by "/" or nothing.
 */
export function looksLikeWebUrl(text: string): boolean {
  return WEB_PREFIX.test(text) || HOST_WITH_DOMAIN.test(text);
}
