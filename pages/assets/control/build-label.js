// The footer's build line: "v0.8.0 · abc1234 · 15 Dec, 16:04" in the user's locale.

export function buildLabel(info, locale = undefined) {
  const built = new Date(Number(info.built) * 1000);
  const date = Number.isFinite(built.getTime())
    ? built.toLocaleString(locale, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' })
    : '';
  return [`v${info.version}`, info.commit, date].filter((part) => part !== '').join(' · ');
}
